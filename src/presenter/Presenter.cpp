#include "presenter/Presenter.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SessionScope.h"

#include <QPointer>

Presenter::~Presenter() {
    for (const auto& [token, awaited] : awaited_) {
        if (const std::shared_ptr<SessionScope> scope = awaited.scope.lock()) {
            scope->forget(awaited.stop);
        }
    }
}

void Presenter::releaseWhenDone() {
    released_ = true;
    if (awaited_.empty()) {
        deleteLater();
    }
}

Presenter::AnswerToken Presenter::awaitAnswer(const std::shared_ptr<SessionScope>& scope) {
    const AnswerToken token = ++lastToken_;
    awaited_.emplace(token, Awaited{scope, scope != nullptr, 0});
    if (scope) {
        // The session may end on another thread; the presenter hears of it on its own.
        const quint64 stop = scope->onEnd([self = QPointer<Presenter>(this), token] {
            dispatch::runOnMain([self, token] {
                if (self) {
                    if (const auto it = self->awaited_.find(token); it != self->awaited_.end()) {
                        self->stopAwaiting(it);
                    }
                }
            });
        });
        awaited_[token].stop = stop;
    }
    return token;
}

bool Presenter::answerCame(AnswerToken token) {
    const auto it = awaited_.find(token);
    if (it == awaited_.end()) {
        return false;
    }
    const std::shared_ptr<SessionScope> scope = it->second.scope.lock();
    const bool current = !it->second.ofSession || (scope && !scope->ended());
    stopAwaiting(it);
    return current;
}

void Presenter::stopAwaiting(std::map<AnswerToken, Awaited>::iterator it) {
    if (const std::shared_ptr<SessionScope> scope = it->second.scope.lock()) {
        scope->forget(it->second.stop);
    }
    awaited_.erase(it);
    if (awaited_.empty() && released_) {
        deleteLater();
    }
}
