/*
 * Sends the agent's new nickname, signature or avatar through the session's requests and reports
 * the outcome as signals. Nickname and signature share one path: send() asks, refusalOf() judges
 * the reply, storeOwn() writes an accepted text, and after that the toast and the change signal go
 * out. The avatar takes a separate path, with a single callback that hands the earlier picture
 * back. The reply handlers hold the presenter weakly; the one in send() also shares ownership of
 * the session, so an accepted text can be stored after the presenter is gone.
 */
#include "presenter/settings/OwnProfile.h"

#include "DBModel/UserStore.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/MessageModel.h"
#include "protocol/SessionBodies.h"

#include <QPointer>

namespace {

// Writes the text on the agent's row.
bool storeOwn(Session& session, std::optional<QString> UserDB::*member, const QString& text) {
    // The member pointer picks the column, so one function serves both texts. The row is looked up
    // inside the same write that changes it.
    const std::shared_ptr<store::Store> store = session.store();
    return store && store->write([&](store::WriteContext& w) {
        if (auto me = session.me(w)) {
            w.set(*me, member, std::optional<QString>(text));
        }
    });
}

} // namespace

OwnProfile::OwnProfile(std::shared_ptr<Session> session, QObject* parent)
    : Presenter(parent), session_(std::move(session)) {}

std::optional<UserDB> OwnProfile::me() const {
    return session_ ? session_->me() : std::nullopt;
}

QString OwnProfile::refusalOf(const std::shared_ptr<MessageModel>& reply) {
    if (reply) {
        // An acknowledgement of another type counts as a refusal, as does a reply that is null or
        // has neither body.
        if (const auto ack = reply->body<ACKSubModel>()) {
            return ack->type == QLatin1String("set_user_info") ? QString() : QStringLiteral("设置失败");
        }
        if (const auto failure = reply->body<FailureSubMsgModel>()) {
            // An empty message is replaced, because callers read an empty result as acceptance.
            return failure->msg.isEmpty() ? QStringLiteral("设置失败") : failure->msg;
        }
    }
    return QStringLiteral("设置失败");
}

void OwnProfile::setNick(const QString& nick) {
    send(nick, true);
}

void OwnProfile::setSign(const QString& sign) {
    send(sign, false);
}

void OwnProfile::send(const QString& text, bool nick) {
    if (!session_) {
        return;
    }
    const AnswerToken token = awaitAnswer(session_->scope());
    QPointer<OwnProfile> self(this);
    auto reply = [self, token, text, nick, session = session_](const std::shared_ptr<MessageModel>& reply) {
        // Told while the profile lives and its session runs; an answer that comes after the
        // sign-out belongs to no one: nothing of it is kept either.
        const bool tell = self && self->answerCame(token);
        if (session->ended()) {
            return;
        }
        const QString refusal = refusalOf(reply);
        if (refusal.isEmpty()) {
            if (nick) {
                UserDefaulManager::UpdateLastLoginNick(text);
            }
            if (!storeOwn(*session, nick ? &UserDB::nick : &UserDB::sign, text)) {
                Log::info(nick ? QStringLiteral("error: the new nickname was not stored")
                               : QStringLiteral("error: the new signature was not stored"));
            }
        }
        // Storing needs only the session and is done by now; the signals below need the living
        // presenter.
        if (!tell) {
            return;
        }
        if (refusal.isEmpty()) {
            emit self->toast(QStringLiteral("设置成功"));
            if (nick) {
                emit self->nickChanged(text);
            } else {
                emit self->signChanged(text);
            }
        } else {
            emit self->toast(refusal);
        }
    };
    if (nick) {
        session_->requests().setUserNick(text, std::move(reply));
    } else {
        session_->requests().setUserSign(text, std::move(reply));
    }
}

void OwnProfile::setAvatar(const QImage& avatar, const QImage& before) {
    if (!session_) {
        return;
    }
    QPointer<OwnProfile> self(this);
    // The earlier picture is captured with the callback, so the presenter need not remember it
    // between calls.
    session_->requests().updateSelfAvatar(avatar, [self, before] {
        if (self) {
            emit self->avatarRefused(before);
        }
    });
}
