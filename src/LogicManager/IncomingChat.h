#pragma once

#include "protocol/MessageKind.h"
#include "protocol/ReceiptBodies.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class ChatMessageHandler;
class Clock;
class MessageDB;
class MessageModel;
class RealChatMessage;
class Session;
class UserDB;

namespace store {
class WriteContext;
} // namespace store

// What reaches the agent: chat messages stored from the socket or from
// history, read receipts, receive acknowledgements, notices, and the cards
// filled once a goods, order or link service answers. Runs where the
// handlers run (the socket queue) unless a member says otherwise. One per
// session: what it stores goes to its session's store, and answers that arrive
// after the session ended are dropped.
class IncomingChat {
public:
    IncomingChat(Session& session, Clock& clock) : session_(session), clock_(clock) {}
    IncomingChat(const IncomingChat&) = delete;
    IncomingChat& operator=(const IncomingChat&) = delete;

    // How a message of one kind is stored, live and from history alike: one entry per kind.
    struct Route {
        // The handler that stores it; nullptr for the kinds no chat body carries.
        std::unique_ptr<ChatMessageHandler> (*handler)(Session&) = nullptr;
        // The content of a history item of the kind; nullptr where a page of history keeps none of it.
        std::shared_ptr<RealChatMessage> (*fromHistory)(const QJsonObject& item) = nullptr;
        // A goods-page address in its text gets a goods card.
        bool goodsLinkCard = false;
    };
    static Route route(MessageKind kind);
    std::unique_ptr<ChatMessageHandler> createHandler(MessageKind kind);
    // By the chat body's "type"; for a type this client does not know (or none), one that acknowledges
    // the message and stores nothing.
    std::unique_ptr<ChatMessageHandler> createHandler(const QString& type);
    void receiveTextMessage(const QString& text, qint32 mid, const QString& from, const QString& to,
                            const QString& OwnerPin, const QString& date, bool isMate, qint64 isTranslate,
                            bool isRemote);
    void receiveTranslateMsg(const QJsonArray& list, const QString& from);
    void receiveReadMsgAck(const QString& sender, qint64 mid, const QString& app);
    void dealRemoteMsg(const QJsonObject& message, bool getFlag, const std::optional<QString>& ownerPin);
    void receiveEvaluateSendMsg(const QString& text, const QString& receiveMsg, const QString& to,
                                const QString& app, const QString& dateTime);
    void createTranferOutMessage(const QString& text, const UserDB& sender, const QString& date,
                                 qint64 msgId);
    void sendMsgReceiveAck(qint64 mid, const QString& sender, const QString& app);
    // The receive acknowledgement of one message, as one item of a "msg_receive_ack" line.
    static MsgReadRecvAckItem receiptOf(qint64 mid, const QString& sender, const QString& app);
    // A refused message is stored nowhere but acknowledged under its sender and number as they came, or
    // the server sends it again at every sign-in. One whose number is known only rounded is not: the
    // rounded number may be another message's; nor is one without a number.
    void acknowledgeRefused(const MessageModel& model, const QString& sender, const QString& app);
    // The application id notices are acknowledged under.
    static const QString& noticeAckApp();

    // Stores the notice on the main thread and rings the alert when the notice's group asks for it;
    // nothing once the session ended.
    void fileNotice(const QString& title, const QString& content, const QString& date, qint64 noticeType,
                    qint64 messageId, const QString& withPin);

    void createLinkMessage(store::WriteContext& context, MessageDB& row);
    void getProductInfoWithPid(const QString& pid, const QString& tmpId);
    void getOrderInfoWithOid(const QString& oid, const QString& customer, const QString& tmpId);
    void getLinkInfoWithUrl(const QString& url, const QString& tmpId);

private:
    Session& session_;
    Clock& clock_;
};
