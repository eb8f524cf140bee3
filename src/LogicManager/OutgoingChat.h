#pragma once

#include "platform/dispatch/Clock.h"
#include "protocol/MessageKind.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MessageDB;
class MessageModel;
class MsgReadRecvAckItem;
class ObxManager;
class Session;
class UserDB;

namespace store {
class WriteContext;
} // namespace store

// What the agent sends: chat messages with their time-outs and the server's
// acknowledgements of them, read receipts, clearing a conversation, and the
// customer's flag. One per session: its rows go to its session's store, and
// its pending send time-outs end with it.
class OutgoingChat {
public:
    OutgoingChat(Session& session, Clock& clock, ObxManager& obx)
        : session_(session), clock_(clock), obx_(obx) {}
    OutgoingChat(const OutgoingChat&) = delete;
    OutgoingChat& operator=(const OutgoingChat&) = delete;
    // Cancels the pending send time-outs.
    ~OutgoingChat();

    // The body a row of each kind goes out as, first and again; Never for the kinds the agent does not
    // send (what arrived, cards, tips): such a row is not sent again.
    enum class Resend { Text, Picture, Link, Never };
    static Resend resendRoute(MessageKind kind);

    // Each send answers the client id the row has once it is handed over, empty when nothing was
    // stored or sent.
    QString sendMsgToUser(const QString& text, const std::optional<UserDB>& to, qint64 msgType);
    QString sendMessage(store::WriteContext& context, MessageDB& row);
    QString reSendTextMsg(const MessageDB& row);
    QString sendImageMessage(const QImage& image, const std::optional<UserDB>& to);
    QString reSendImgMsg(const MessageDB& row);
    void uploadPicture(const QString& tag, const QByteArray& data);
    void sendMsgTimeOut(const QString& envelopeId);
    void clearSendTimer();
    void recevieMsgAck(qint64 mid, const QString& messageId, const QString& date);
    void updateSendingMsg();

    void readMsg(qint64 mid, const QString& sender, const QString& app);
    // Marks every conversation read and sends the receipts; false when the store refused (nothing
    // marked, nothing sent) or none is open.
    [[nodiscard]] bool readAllMsg();
    void readAllSystemMsg(const QList<MsgReadRecvAckItem>& items);
    [[nodiscard]] bool clearUserMessage(const UserDB& user);
    void chat_session_log();
    void sendVisitMessage(const QString& text, const UserDB& toUser);
    QString sendProductLink(const MessageDB& cardRow);
    void SetUserFlag(const UserDB& customer, qint64 flag,
                     std::function<void(const std::shared_ptr<MessageModel>& reply)> block);

private:
    // Starts the row's send time-out at its hand-over.
    void dealTimeOutMsg(const QString& envelopeId);

    Session& session_;
    Clock& clock_;
    ObxManager& obx_;
    // The pending send time-outs: clock timer -> envelope id. Main thread only.
    QMap<Clock::TimerId, QString> sendMsgTimers_;
};
