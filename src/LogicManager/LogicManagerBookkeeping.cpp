#include "LogicManager/LogicManager.h"

#include "LogicManager/ChatMedia.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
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
    return agent;
}

bool LogicManager::attachMessage(Session& session, store::WriteContext& w, UserDB& partner, MessageDB& row,
                                 bool isGetRemote, bool isLeave) {
    AgentView agent = agentView();
    agent.shownChat = session.shownChat();
    const std::optional<AttachEffects> effects = partner.addLastMessage(w, row, agent, isGetRemote, isLeave);
    if (!effects) {
        return false;
    }
    // Registered at once, so that they keep their place among the save's other after-commit work.
    w.afterCommit([this, session = session.weak_from_this(), partner, effects = *effects, agent] {
        runAttachEffects(session, partner, effects, agent);
    });
    return true;
}

void LogicManager::runAttachEffects(const std::weak_ptr<Session>& session, const UserDB& partner,
                                    const AttachEffects& effects, const AgentView& agent) {
    // The receipt, the alert and the automatic reply are the session's own: nothing of them once it
    // ended. The receipt leaves on the session's own link.
    const std::shared_ptr<Session> running = session.lock();
    const bool live = running && !running->ended();
    if (const std::optional<AttachEffects::Receipt>& receipt = effects.receipt;
        live && receipt && !receipt->sender.isEmpty()) {
        if (receipt->mid == 0) {
            Log::info(QStringLiteral("已读回执 msgid = 0 丢弃"));
        } else {
            MsgReadRecvAckItem item;
            item.sender = receipt->sender;
            item.app = receipt->app;
            item.mid = receipt->mid;
            running->adaptor().SendMsgReadAck({item});
        }
    }
    if (effects.alert && live) {
        running->media().playReceiveMsgBeen();
    }
    if (!effects.subscribe.isEmpty()) {
        status_subSomeBody(effects.subscribe);
    }
    if (effects.autoReply && live) {
        // On the main thread, after the reply blocks of the lines before this message: the filter
        // words that the server sent just before it star out this reply too.
        dispatch::runOnMain([session, partner, agent] {
            const std::shared_ptr<Session> running = session.lock();
            const std::shared_ptr<store::Store> store =
                running && !running->ended() ? running->store() : nullptr;
            if (!store) {
                return;
            }
            if (const std::optional<AutoReply> reply = UserDB::CustomerReply(*store, partner, agent)) {
                running->outgoing().sendMsgToUser(reply->text, reply->to, reply->msgType);
            }
        });
    }
}
