/*
 * Tracks the answers a presenter still awaits and puts off a released presenter's deletion until
 * the last one is settled. Each token from awaitAnswer is settled once, by answerCame or by its
 * session ending, whichever comes first; both go through stopAwaiting.
 */
#include "presenter/Presenter.h"

#include "LogicManager/Session.h"
#include "platform/dispatch/Dispatch.h"

#include <QPointer>

Presenter::~Presenter() = default;

void Presenter::releaseWhenDone() {
    released_ = true;
    if (awaited_.empty()) {
        deleteLater();
    }
}

Presenter::AnswerToken Presenter::awaitAnswer(const std::shared_ptr<SessionScope>& scope) {
    const AnswerToken token = ++lastToken_;
    SessionTie& tie = awaited_.emplace(token, SessionTie(scope)).first->second;
    // The session may end on another thread; the presenter hears of it on its own.
    tie.stopWith([self = QPointer<Presenter>(this), token] {
        dispatch::runOnMain([self, token] {
            if (self) {
                // The answer may have come before this ran, and then its token is already gone.
                if (const auto it = self->awaited_.find(token); it != self->awaited_.end()) {
                    self->stopAwaiting(it);
                }
            }
        });
    });
    return token;
}

bool Presenter::answerCame(AnswerToken token) {
    const auto it = awaited_.find(token);
    if (it == awaited_.end()) {
        return false;
    }
    // Read before stopAwaiting, which destroys the tie.
    const bool current = it->second.release();
    stopAwaiting(it);
    return current;
}

void Presenter::stopAwaiting(std::map<AnswerToken, SessionTie>::iterator it) {
    awaited_.erase(it);
    if (awaited_.empty() && released_) {
        deleteLater();
    }
}

void Presenter::whenStoreOpen(const std::shared_ptr<Session>& session, std::function<void()> opened) {
    if (!session) {
        return;
    }
    if (session->store()) {
        opened();
        return;
    }
    // With this as the context, the connection ends with the presenter.
    connect(session.get(), &Session::storeOpened, this, std::move(opened), Qt::SingleShotConnection);
}
