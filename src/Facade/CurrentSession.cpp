#include "Facade/CurrentSession.h"

#include "platform/dispatch/Dispatch.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex currentMutex;
std::shared_ptr<Session>& currentRef() {
    static std::shared_ptr<Session> session; // guarded by currentMutex
    return session;
}

// Runs f with the current session on the main thread, when there is one then.
void withSession(std::function<void(Session&)> f) {
    auto run = [f = std::move(f)] {
        if (const std::shared_ptr<Session> session = CurrentSession::current()) {
            f(*session);
        }
    };
    if (dispatch::isMainThread()) {
        run();
    } else {
        dispatch::runOnMain(std::move(run));
    }
}

} // namespace

std::shared_ptr<Session> CurrentSession::current() {
    QMutexLocker lock(&currentMutex);
    return currentRef();
}

std::shared_ptr<store::Store> CurrentSession::currentStore() {
    const std::shared_ptr<Session> session = current();
    return session ? session->store() : nullptr;
}

Session* CurrentSession::begin(SessionHost& host) {
    // Only the main thread begins and ends sessions, so none can begin between this look and the set.
    if (const std::shared_ptr<Session> running = current()) {
        return running.get();
    }
    // Made outside the lock: making the first session builds the process's services, which take locks
    // of their own (the network notifier's), and a thread holding one of those may ask for the current
    // session.
    const std::shared_ptr<Session> session = Session::create(host);
    {
        QMutexLocker lock(&currentMutex);
        currentRef() = session;
    }
    emit Session::announcer().started(session.get(), SessionAnnouncer::tag());
    return session.get();
}

void CurrentSession::end() {
    std::shared_ptr<Session> ending;
    {
        QMutexLocker lock(&currentMutex);
        ending = std::exchange(currentRef(), nullptr);
    }
    if (ending) {
        ending->end();
    }
}

void CurrentSession::showToast(const QString& text) {
    withSession([text](Session& session) { emit session.toastRequested(text); });
}

void CurrentSession::showDialog(SessionDialog dialog) {
    withSession([dialog = std::move(dialog)](Session& session) { emit session.dialogRequested(dialog); });
}

void CurrentSession::showSignIn() {
    withSession([](Session& session) { emit session.signInRequested(); });
}
