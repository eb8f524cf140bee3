#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MessageDB;
class MessageModel;
class MsgReadRecvAckItem;
class UserDB;

namespace store {
class WriteContext;
} // namespace store

// What the agent sends: chat messages with their time-outs and the server's
// acknowledgements of them, read receipts, clearing a conversation, and the
// customer's flag.
class OutgoingChat {
public:
    // Each send answers the client id the row has once it is handed over, empty when nothing was
    // stored or sent.
    static QString sendMsgToUser(const QString& text, const std::optional<UserDB>& to, qint64 msgType);
    static QString sendMessage(store::WriteContext& context, MessageDB& row);
    static QString reSendTextMsg(const MessageDB& row);
    static QString sendImageMessage(const QImage& image, const std::optional<UserDB>& to);
    static QString reSendImgMsg(const MessageDB& row);
    static void uploadPicture(const QString& tag, const QByteArray& data);
    static void sendMsgTimeOut(const QString& envelopeId);
    static void clearSendTimer();
    static void recevieMsgAck(qint64 mid, const QString& messageId, const QString& date);
    static void updateSendingMsg();

    static void readMsg(qint64 mid, const QString& sender, const QString& app);
    static void readAllMsg();
    static void readAllSystemMsg(const QList<MsgReadRecvAckItem>& items);
    [[nodiscard]] static bool clearUserMessage(const UserDB& user);
    static void chat_session_log();
    static void sendVisitMessage(const QString& text, const UserDB& toUser);
    static QString sendProductLink(const MessageDB& cardRow);
    static void SetUserFlag(const UserDB& customer, qint64 flag,
                            std::function<void(const std::shared_ptr<MessageModel>& reply)> block);
};
