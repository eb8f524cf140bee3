/*
 * Keeps three replies, each a text and a switch in the first row of its own entity, picked by
 * index. saveText, setSwitch and prepare all go through store, which hands on only the part to
 * change; refusalOf checks a text without storing it. upload goes through the session's requests
 * and reports by the presenter's busy and toast signals.
 */
#include "presenter/autoreply/AutoReplies.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "LogicManager/AutoReplyXmlWriter.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/store/Store.h"

#include <QPointer>

namespace {

// Without a switch, an empty text turns the reply off.
template <class E>
bool changeReply(store::Store& store, std::optional<QString> msg, std::optional<bool> enable) {
    return store.write([&](store::WriteContext& w) {
        // With neither part given, the write still creates a missing row, which is what prepare
        // relies on.
        E row = w.firstOrCreate<E>();
        if (msg) {
            row.msg = *msg;
        }
        if (enable) {
            // Saving an empty text switches the reply off; saving "Hi" afterwards leaves it off
            // until setSwitch turns it on.
            row.enable = *enable;
        } else if (row.msg.value_or(QString()).isEmpty()) {
            row.enable = false;
        }
        w.update(row);
    });
}

template <class E> AutoReplies::Reply storedReply(const store::Context& context) {
    const std::optional<E> row = context.first<E>();
    const QString msg = row ? row->msg.value_or(QString()) : QString();
    // A switch turned on over an empty text still reads as off here.
    return {msg, row && row->enable.value_or(false) && !msg.isEmpty()};
}

} // namespace

AutoReplies::AutoReplies(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

bool AutoReplies::store(int index, std::optional<QString> msg, std::optional<bool> enable) {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        return false;
    }
    switch (index) {
    case First:
        return changeReply<ReplyFirstDB>(*store, msg, enable);
    case Leave:
        return changeReply<ReplyLeaveDB>(*store, msg, enable);
    case Huang:
        return changeReply<ReplyHuangDB>(*store, msg, enable);
    }
    // An unknown index writes nothing and still returns true.
    return true;
}

bool AutoReplies::prepare() {
    bool stored = true;
    for (const int index : {First, Huang, Leave}) {
        // store stands to the left of && so that one failure does not skip the remaining replies.
        stored = store(index, std::nullopt, std::nullopt) && stored;
    }
    return stored;
}

AutoReplies::Reply AutoReplies::reply(int index) const {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store) {
        return {};
    }
    switch (index) {
    case First:
        return storedReply<ReplyFirstDB>(store->main());
    case Leave:
        return storedReply<ReplyLeaveDB>(store->main());
    case Huang:
        return storedReply<ReplyHuangDB>(store->main());
    }
    return {};
}

bool AutoReplies::saveText(int index, const QString& text) {
    return store(index, text, std::nullopt);
}

bool AutoReplies::setSwitch(int index, bool on) {
    return store(index, std::nullopt, on);
}

QString AutoReplies::refusalOf(const QString& text) {
    // size counts UTF-16 units, so most emoji count as two.
    if (text.size() > kMaxReplyLength) {
        return QStringLiteral("输入不可大于700字");
    }
    if (!AutoReplyXmlWriter::isWritable(text)) {
        // Such a character would leave the document unreadable at the next sign-in.
        return QStringLiteral("输入包含无法保存的字符");
    }
    // An empty result means the text is accepted.
    return QString();
}

void AutoReplies::upload() {
    if (!session_) {
        // No sign-in to send the replies with.
        emit toast(QStringLiteral("设置失败"));
        return;
    }
    emit busy(QString());
    // Told wherever the agent is by then: the screen releases this presenter as it goes.
    const AnswerToken token = awaitAnswer(session_->scope());
    QPointer<AutoReplies> self(this);
    session_->requests().uploadReplyMsg([self, token](bool uploaded) {
        dispatch::runOnMain([self, token, uploaded] {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            // The busy indicator has ended either way; the note is told only if the session still
            // lasts. When this was the last answer of a released presenter, its deletion is
            // deferred, so emitting after answerCame still works.
            if (self->answerCame(token)) {
                emit self->toast(uploaded ? QStringLiteral("设置成功") : QStringLiteral("设置失败"));
            }
        });
    });
}
