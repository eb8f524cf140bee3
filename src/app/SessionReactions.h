#pragma once

#include "LogicManager/Session.h"
#include "UI_Extensions/FullScreenInputView.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>

class AppShell;
class LogicManager;

// What the application shows for the session: the offline banner's text
// (before the first sign-in too), toasts, the busy indicator (gone when the
// session ends), the session's dialogs (a notice waits for the dialog on
// screen, and goes when what it says no longer holds), the chat it asks to
// open and the sign-in screen. Follows every session from its start. Main
// thread.
class SessionReactions : public QObject {
public:
    // The shell shows the chats and the sign-in screen; without one (a test of the session alone)
    // those requests show nothing.
    SessionReactions(AppShell* shell, LogicManager& logic);

private:
    void follow(Session* session);
    void openChat(const QString& pin, bool isMate);
    void showDialog(Session* session, const SessionDialog& dialog);
    void withdrawDialog(const DialogKind* kind);
    void showWaitingNotice();

    AppShell* shell_;
    LogicManager& logic_;
    // A notice (one button, nothing follows it) that waits for the dialog on screen to close, and its
    // session.
    std::optional<SessionDialog> waitingNotice_;
    QPointer<Session> noticeOf_;
    QMetaObject::Connection waitingFor_;
    // The kind of the session's dialog shown last, and that showing: what withdraws it while it shows.
    const DialogKind* shownKind_ = nullptr;
    FullScreenInputView::Showing shownAs_;
};
