#pragma once

#include "LogicManager/Session.h"

#include <QString>

#include <memory>

class SessionHost;
namespace store {
class Store;
}

// Which session is the current one: the sign-in of this moment, which the app shell, the facade and the
// screens made by name work with. Nothing below the facade asks it: a part, a handler, a presenter or a
// request is handed its session (or that session's context) when it is made. Class operations only.
class CurrentSession {
public:
    // The session of this moment; null between sessions. Any thread.
    static std::shared_ptr<Session> current();
    // The current session's store; null between sessions and before it opened. Any thread.
    static std::shared_ptr<store::Store> currentStore();
    // Makes a session current when none is, at the sign-in attempt, and announces it; the running one
    // otherwise. Main thread.
    static Session* begin(SessionHost& host);
    // Ends the current session (Session::end) and no session is current. Main thread.
    static void end();

    // Each of these reaches the current session on the main thread (at once
    // when called there), and nothing when no session runs. Any thread.
    static void showToast(const QString& text);
    static void showDialog(SessionDialog dialog);
    static void showSignIn();
};
