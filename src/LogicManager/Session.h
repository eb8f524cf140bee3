#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class SessionAnnouncer;

// A question the session puts to the agent: the text, the button that goes on
// and, where there is one, the button that turns the other way.
struct SessionDialog {
    QString text;
    QString confirmTitle;
    std::function<void()> confirm;
    // Empty when the dialog has the one button.
    QString cancelTitle;
    std::function<void()> cancel;
};

// One agent's sign-in, from the first attempt until the agent signs out. It
// tells the application what the session wants shown: the state of the link,
// the outcome of a sign-in, a user's presence, toasts, the busy indicator,
// dialogs and chats to open. The application above reacts to these signals;
// this layer shows nothing itself. Lives on the main thread; emitting from
// another thread reaches the main thread's receivers queued.
class Session : public QObject {
    Q_OBJECT
public:
    // What the link to the server is doing, as the offline banner tells it.
    enum class Connection { Online, Syncing, NetworkLost };
    Q_ENUM(Connection)

    // The session of this moment; nullptr between sessions. Main thread.
    static Session* current();
    // Makes a session current when none is. Main thread.
    static Session* begin();
    // Announces the end, and leaves no session current. Main thread.
    static void end();
    // Where new sessions and the state of the link are announced. Main thread.
    static SessionAnnouncer& announcer();

    // Each of these reaches the current session on the main thread (at once
    // when called there), and nothing when no session runs. Any thread.
    static void showToast(const QString& text);
    static void showBusy(const QString& text);
    static void hideBusy();
    static void showDialog(SessionDialog dialog);
    static void showSignIn();

signals:
    // code 0 and an empty message on success.
    void signInFinished(bool succeeded, qint64 code, const QString& message);
    void presenceChanged(const QString& appPin, int presence);
    void toastRequested(const QString& text);
    void busyRequested(const QString& text);
    void busyEnded();
    void dialogRequested(const SessionDialog& dialog);
    // The chat with this partner is to be opened for an outside request.
    void chatToOpen(const QString& pin, bool isMate);
    // The sign-in screen is to be shown.
    void signInRequested();
    void signedOut();

private:
    Session() = default;
};

// The object that announces each new session as it begins, what the link
// to the server is doing (the network can be lost before the first sign-in,
// and the offline banner tells it then too), and the session-wide events that
// screens follow whichever sign-in they outlive. Lives for the whole process;
// its signals may be emitted from any thread and reach receivers on other
// threads queued, so an emitter never waits for the main thread. Receivers
// connect with a context object, which disconnects them when it goes.
class SessionAnnouncer : public QObject {
    Q_OBJECT
signals:
    void started(Session* session);
    void connectionStateChanged(Session::Connection state);
    // off: the link is lost or the session must sign in again; false once signed in.
    void offlineChanged(bool off);
    // A sign-in succeeded; follows offlineChanged(false).
    void loggedIn();
    // The agent's own presence, profile or avatar has been stored.
    void selfStatusChanged();
    // The sessions of the server's session log have been stored (a while ago).
    void remoteSessionsStored();
    // The organisation tree has been stored.
    void orgTreeStored();
    // The stored plugins changed: the shown ones, their order or their load flags.
    void pluginsChanged();
};
