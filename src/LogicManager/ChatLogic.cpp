#include "LogicManager/ChatLogic.h"

#include "LogicManager/LogicManager.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/SystemMessageDBExpand.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/ReceiptBodies.h"

#include <atomic>

namespace {
std::atomic<ChatLogic*> installed{nullptr};
} // namespace

ChatLogic* ChatLogic::shared() {
    static ChatLogic builtIn;
    ChatLogic* logic = installed.load();
    return logic ? logic : &builtIn;
}

void ChatLogic::install(ChatLogic* logic) {
    installed.store(logic);
}

void ChatLogic::SendOrg() {
    Log::info(QStringLiteral("拉取组织架构"));
    LogicManager::sharedLogicManager().qwProtocal().sendOrgNew(JsonNumber(1));
}

void ChatLogic::receiveTextMessage(const QString&, qint32, const QString&, const QString&, const QString&,
                                   const QString&, bool, qint64, bool) {
    Log::info(QStringLiteral("receiveTextMessage 老协议"));
}

void ChatLogic::receiveTranslateMsg(const QJsonArray&, const QString&) {
    Log::info(QStringLiteral("old msg"));
}

void ChatLogic::sendMsgReceiveAck(qint64 mid, const QString& sender, const QString& app) {
    MsgReadRecvAckItem item;
    item.sender = sender;
    item.mid = mid;
    item.app = app;
    ProtocalAdaptor::sharedProtocalAdaptor().sendMsgReceiveAck({item});
}

void ChatLogic::getMessageFromHttp(const QJsonValue&) {}

void ChatLogic::fileNotice(const QString& title, const QString& content, const QString& date,
                           qint64 noticeType, qint64 messageId, const QString& withPin) {
    const bool ring = SystemMessageDBExpand::addSysMessage(
        title, content, NSDate_Extensions::dateFromString(date), noticeType, false, messageId, withPin);
    if (ring) {
        dispatch::runOnMain([this] { playReceiveMsgBeen(); });
    }
}

void ChatLogic::receiveSingleNotice(const QString& title, const QString& content, const QString& date,
                                    qint64 noticeType, qint64 messageId, const QString& withPin) {
    fileNotice(title, content, date, noticeType, messageId, withPin);
}

void ChatLogic::receiveOrderNotice(const QString& title, const QString& content, const QString& date,
                                   qint64 type, qint64 messageId, const QString& withPin) {
    fileNotice(title, content, date, type, messageId, withPin);
}

void ChatLogic::receiveUnifiedNotice(const QString& title, const QString& content, const QString& date,
                                     qint64, qint64, qint64 nType, qint64 messageId, const QString& withPin) {
    fileNotice(title, content, date, nType, messageId, withPin);
}
