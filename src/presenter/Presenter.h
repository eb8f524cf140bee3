#pragma once

#include "platform/dispatch/SessionTie.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class Session;
class SessionScope;

// What every presenter shares: the one way it speaks to the agent. A presenter never shows
// anything itself; its screen binds these signals once (showPresenterNotices in the view layer) and
// shows them. Emitted on the main thread.
class Presenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Presenter() override;

    // For a presenter its screen made without a parent, as the screen goes: the presenter goes now,
    // or once the answers it awaits have come, so that the agent still hears how they ended.
    void releaseWhenDone();

    // How a screen holds a presenter whose requests change something on the server (HeldPresenter).
    struct ReleaseWhenDone {
        void operator()(Presenter* presenter) const { presenter->releaseWhenDone(); }
    };

signals:
    // A short note that goes by itself.
    void toast(const QString& text);
    // The busy indicator shows, with the text under it when there is one, until busyEnded.
    void busy(const QString& text);
    void busyEnded();
    // A message the agent dismisses.
    void alert(const QString& text);

protected:
    using AnswerToken = quint64;
    // An answer the agent is to hear of is on its way, to a request of the session whose work this
    // scope holds (null: of no session). Its token goes to answerCame once the answer has come. When
    // the session ends first the answer is awaited no more: it will not come, and were it to come it
    // would be no one's.
    AnswerToken awaitAnswer(const std::shared_ptr<SessionScope>& scope);
    // The answer came; true when it is to be told and kept, false when its session has ended.
    [[nodiscard]] bool answerCame(AnswerToken token);

    // Runs opened once the session's store is open: now when it is, else once when it opens. A screen may
    // be made before its session's store has opened (a start whose store opens on its retry); what it
    // shows from the store follows it from then on. Nothing without a session. Main thread.
    void whenStoreOpen(const std::shared_ptr<Session>& session, std::function<void()> opened);

private:
    // The answer is no longer awaited; a released presenter goes with its last one.
    void stopAwaiting(std::map<AnswerToken, SessionTie>::iterator it);

    // Each awaited answer, tied to its session's end.
    std::map<AnswerToken, SessionTie> awaited_;
    AnswerToken lastToken_ = 0;
    bool released_ = false;
};

// A presenter as its screen holds it when the agent may leave before an answer he is to hear of comes:
// made without a parent and released, not deleted, as the screen goes, so that the outcome of what he
// asked of the server is still told, once, wherever he is by then (the answers it awaits, awaitAnswer).
// Only reads may end with their screen.
template <class P> using HeldPresenter = std::unique_ptr<P, Presenter::ReleaseWhenDone>;
