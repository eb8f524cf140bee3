#pragma once

#include <QObject>

class Session;

// What the application shows for the session: the offline banner's text
// (before the first sign-in too), toasts, the busy indicator (gone when the
// session ends), the session's dialogs, the chat it asks to open and the
// sign-in screen. Follows every session from its start. Main thread.
class SessionReactions : public QObject {
public:
    SessionReactions();

private:
    void follow(Session* session);
};
