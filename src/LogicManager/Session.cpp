#include "LogicManager/Session.h"

#include "platform/dispatch/Dispatch.h"

#include <QCoreApplication>

namespace {

QPointer<Session>& currentSession() {
    static QPointer<Session> session; // main thread
    return session;
}

SessionAnnouncer& sharedAnnouncer() {
    // Lives for the whole process. Whichever thread asks first, it belongs to the main thread.
    static auto* announcer = [] {
        auto* created = new SessionAnnouncer();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return *announcer;
}

// Runs f with the current session on the main thread, when there is one then.
void withSession(std::function<void(Session&)> f) {
    auto run = [f = std::move(f)] {
        if (Session* session = Session::current()) {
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

Session* Session::current() {
    return currentSession().data();
}

Session* Session::begin() {
    QPointer<Session>& session = currentSession();
    if (!session) {
        session = new Session();
        emit sharedAnnouncer().started(session.data());
    }
    return session.data();
}

void Session::end() {
    QPointer<Session>& session = currentSession();
    if (!session) {
        return;
    }
    Session* ending = session.data();
    session = nullptr;
    emit ending->signedOut();
    ending->deleteLater();
}

SessionAnnouncer& Session::announcer() {
    return sharedAnnouncer();
}

void Session::showToast(const QString& text) {
    withSession([text](Session& session) { emit session.toastRequested(text); });
}

void Session::showBusy(const QString& text) {
    withSession([text](Session& session) { emit session.busyRequested(text); });
}

void Session::hideBusy() {
    withSession([](Session& session) { emit session.busyEnded(); });
}

void Session::showDialog(SessionDialog dialog) {
    withSession([dialog = std::move(dialog)](Session& session) { emit session.dialogRequested(dialog); });
}

void Session::showSignIn() {
    withSession([](Session& session) { emit session.signInRequested(); });
}
