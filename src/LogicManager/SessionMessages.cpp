// A stored message's bookkeeping in its session: the conversation it joins and what follows the commit.
#include "LogicManager/Session.h"

#include "DBModel/MessageDB.h"
#include "LogicManager/ChatMedia.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Context.h"
#include "protocol/ReceiptBodies.h"

bool Session::attachMessage(store::WriteContext& w, UserDB& partner, MessageDB& row, bool isGetRemote,
                            bool isLeave) {
    const AgentView agent = agentView();
    const std::optional<AttachEffects> effects = partner.addLastMessage(w, row, agent, isGetRemote, isLeave);
    if (!effects) {
        return false;
    }
    // Registered at once, so that they keep their place among the save's other after-commit work.
    w.afterCommit([weak = weak_from_this(), partner, effects = *effects, agent] {
        if (const std::shared_ptr<Session> session = weak.lock()) {
            session->runAttachEffects(partner, effects, agent);
        }
    });
    return true;
}

void Session::runAttachEffects(const UserDB& partner, const AttachEffects& effects, const AgentView& agent) {
    // The receipt, the alert and the automatic reply are the session's own: nothing of them once it
    // ended. The receipt leaves on the session's own link.
    const bool live = !ended();
    if (const std::optional<AttachEffects::Receipt>& receipt = effects.receipt;
        live && receipt && !receipt->sender.isEmpty()) {
        if (receipt->mid == 0) {
            Log::info(QStringLiteral("已读回执 msgid = 0 丢弃"));
        } else {
            MsgReadRecvAckItem item;
            item.sender = receipt->sender;
            item.app = receipt->app;
            item.mid = receipt->mid;
            adaptor().SendMsgReadAck({item});
        }
    }
    if (effects.alert && live) {
        media().playReceiveMsgBeen();
    }
    if (!effects.subscribe.isEmpty()) {
        status_subSomeBody(effects.subscribe);
    }
    if (effects.autoReply && live) {
        // On the main thread, after the reply blocks of the lines before this message: the filter
        // words that the server sent just before it star out this reply too.
        dispatch::runOnMain([weak = weak_from_this(), partner, agent] {
            const std::shared_ptr<Session> running = weak.lock();
            const std::shared_ptr<store::Store> owned =
                running && !running->ended() ? running->store() : nullptr;
            if (!owned) {
                return;
            }
            if (const std::optional<AutoReply> reply = UserDB::CustomerReply(*owned, partner, agent)) {
                running->outgoing().sendMsgToUser(reply->text, reply->to, reply->msgType);
            }
        });
    }
}
