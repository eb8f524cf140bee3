#pragma once

#include <QObject>

class AppShell;
class LogicManager;
class Session;

// What the application shows for the session: the offline banner's text
// (before the first sign-in too), toasts, the busy indicator (gone when the
// session ends), the session's dialogs, the chat it asks to open and the
// sign-in screen. Follows every session from its start. Main thread.
class SessionReactions : public QObject {
public:
    // The shell shows the chats and the sign-in screen; without one (a test of the session alone)
    // those requests show nothing.
    SessionReactions(AppShell* shell, LogicManager& logic);

private:
    void follow(Session* session);
    void openChat(const QString& pin, bool isMate);

    AppShell* shell_;
    LogicManager& logic_;
};
