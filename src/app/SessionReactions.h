#pragma once

#include "LogicManager/Session.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <map>
#include <optional>

class AppShell;
class LogicManager;

// What the application shows for the session: the offline banner's text
// (before the first sign-in too), toasts, the busy indicators of its own work
// (each over the screen in front when it began, ended by that work alone, with
// that screen or when the session ends), the session's dialogs (a notice waits
// for the dialog on screen, and goes when what it says no longer holds), the
// chat it asks to open and the sign-in screen. Follows every session from its
// start. Main thread.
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
    void showBusy(Session* session, quint64 busyId, const QString& text);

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
    // The indicators of the sessions' own waits, by id, with the session each belongs to.
    struct SessionBusy {
        const Session* session;
        CDQWProgressHUD::Busy shown;
    };
    std::map<quint64, SessionBusy> busy_;
};
