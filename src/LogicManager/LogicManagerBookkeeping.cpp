#include "LogicManager/LogicManager.h"
#include "LogicManager/Session.h"

#include "DBModel/UserStore.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Context.h"
#include "platform/store/Store.h"

AgentView LogicManager::agentView() const {
    const std::shared_ptr<const SessionFacts> facts = sessionFacts();
    AgentView agent;
    agent.pin = facts->pin;
    agent.key = facts->appPin;
    agent.id = managerObjId();
    if (const std::shared_ptr<Session> session = Session::current()) {
        agent.shownChat = session->shownChat();
    }
    return agent;
}

bool LogicManager::attachMessage(store::WriteContext& w, UserDB& partner, MessageDB& row, bool isGetRemote,
                                 bool isLeave) {
    const AgentView agent = agentView();
    const std::optional<AttachEffects> effects = partner.addLastMessage(w, row, agent, isGetRemote, isLeave);
    if (!effects) {
        return false;
    }
    // Registered at once, so that they keep their place among the save's other after-commit work.
    w.afterCommit([this, partner, effects = *effects, agent] { runAttachEffects(partner, effects, agent); });
    return true;
}

void LogicManager::runAttachEffects(const UserDB& partner, const AttachEffects& effects,
                                    const AgentView& agent) {
    if (const std::optional<AttachEffects::Receipt>& receipt = effects.receipt;
        receipt && !receipt->sender.isEmpty()) {
        if (receipt->mid == 0) {
            Log::info(QStringLiteral("已读回执 msgid = 0 丢弃"));
        } else {
            MsgReadRecvAckItem item;
            item.sender = receipt->sender;
            item.app = receipt->app;
            item.mid = receipt->mid;
            protocal().SendMsgReadAck({item});
        }
    }
    if (effects.alert) {
        ChatLogic::shared()->playReceiveMsgBeen();
    }
    if (!effects.subscribe.isEmpty()) {
        status_subSomeBody(effects.subscribe);
    }
    if (effects.autoReply) {
        // On the main thread, after the reply blocks of the lines before this message: the filter
        // words that the server sent just before it star out this reply too.
        const std::shared_ptr<store::Store> store = Session::currentStore();
        dispatch::runOnMain([store, partner, agent] {
            ChatLogic* chat = ChatLogic::shared();
            if (!store || !chat) {
                return;
            }
            if (const std::optional<AutoReply> reply = UserDB::CustomerReply(*store, partner, agent)) {
                chat->sendMsgToUser(reply->text, reply->to, reply->msgType);
            }
        });
    }
}
