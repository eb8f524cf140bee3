#include "app/SessionReactions.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/ChatToOpen.h"
#include "view/OfflineBanner.h"

#include <utility>

SessionReactions::SessionReactions(AppShell* shell, LogicManager& logic) : shell_(shell), logic_(logic) {
    OfflineBanner::followOfflineNotification();
    connect(&Session::announcer(), &SessionAnnouncer::started, this,
            [this](Session* session) { follow(session); });
    connect(&Session::announcer(), &SessionAnnouncer::connectionStateChanged, this,
            [](Session::Connection state) {
                switch (state) {
                case Session::Connection::NetworkLost:
                    OfflineBanner::setTipText(QStringLiteral("检测到网络断开..."));
                    break;
                case Session::Connection::Syncing:
                    OfflineBanner::setTipText(QStringLiteral("同步中..."));
                    break;
                case Session::Connection::Online:
                    break;
                }
            });
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        follow(session.get());
    }
}

void SessionReactions::follow(Session* session) {
    connect(session, &Session::toastRequested, this,
            [](const QString& text) { CDQWProgressHUD::showAutoDissmissHUDByText(text); });
    connect(session, &Session::busyRequested, this,
            [this, session](quint64 busyId, const QString& text) { showBusy(session, busyId, text); });
    connect(session, &Session::busyEnded, this, [this](quint64 busyId) { busy_.erase(busyId); });
    // What the session had asked for ends with it, the requests behind a busy indicator included:
    // none of them will end theirs any more.
    connect(session, &Session::signedOut, this, [this, session] {
        std::erase_if(busy_, [session](const auto& entry) { return entry.second.session == session; });
        if (noticeOf_ == session) {
            waitingNotice_.reset();
        }
    });
    connect(session, &Session::dialogRequested, this,
            [this, session](const SessionDialog& dialog) { showDialog(session, dialog); });
    connect(session, &Session::dialogWithdrawn, this, &SessionReactions::withdrawDialog);
    connect(session, &Session::chatToOpen, this,
            [this](const QString& pin, bool isMate) { openChat(pin, isMate); });
    connect(session, &Session::signInRequested, this, [this] {
        if (shell_) {
            shell_->showLogin();
        }
    });
}

// The session's wait shows over the screen the agent has in front as it begins (the chat whose quick
// replies he asked for): a screen he can leave, and the indicator with it, while the work goes on. Without
// a shell (a test of the session alone) it shows nowhere.
void SessionReactions::showBusy(Session* session, quint64 busyId, const QString& text) {
    ViewController* front = shell_ ? shell_->getTopViewController() : nullptr;
    if (!front) {
        return;
    }
    CDQWProgressHUD::Busy shown =
        text.isEmpty() ? CDQWProgressHUD::showHUD(front) : CDQWProgressHUD::showHUDWithText(front, text);
    busy_.insert_or_assign(busyId, SessionBusy{session, std::move(shown)});
}

// A notice never takes the place of the dialog on screen: that one's caller would be answered for the agent
// (a question whether to sign in again, answered "quit"). The notice shows once that dialog has closed,
// unless it no longer holds by then or its session has ended.
void SessionReactions::showDialog(Session* session, const SessionDialog& dialog) {
    FullScreenInputView* view = FullScreenInputView::sharedFullScreenInputView();
    if (dialog.cancelTitle.isEmpty()) {
        if (!dialog.confirm && view->isShown()) {
            waitingNotice_ = dialog;
            noticeOf_ = session;
            if (!waitingFor_) {
                waitingFor_ =
                    connect(view, &FullScreenInputView::closed, this, &SessionReactions::showWaitingNotice);
            }
            return;
        }
        view->showText(dialog.text, dialog.confirmTitle, dialog.confirm);
    } else {
        view->showInputWithTitleCancel(dialog.text, dialog.confirmTitle, dialog.confirm, nullptr,
                                       dialog.cancelTitle, dialog.cancel);
    }
    shownKind_ = dialog.kind;
    shownAs_ = view->showing();
}

void SessionReactions::showWaitingNotice() {
    disconnect(std::exchange(waitingFor_, {}));
    if (std::optional<SessionDialog> notice = std::exchange(waitingNotice_, std::nullopt)) {
        showDialog(noticeOf_, *notice);
    }
}

void SessionReactions::withdrawDialog(const DialogKind* kind) {
    if (!kind) {
        return;
    }
    if (waitingNotice_ && waitingNotice_->kind == kind) {
        waitingNotice_.reset();
    }
    if (shownKind_ == kind) {
        // Only that showing: a dialog shown over it since, or after it closed, is not its kind's.
        FullScreenInputView::sharedFullScreenInputView()->withdraw(shownAs_);
    }
}

void SessionReactions::openChat(const QString& pin, bool isMate) {
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    auto* chat = dynamic_cast<ChatToOpen*>(screen);
    NavigationController* nav = shell_ ? shell_->getCurrentNavController() : nullptr;
    if (!chat || !nav) {
        delete screen;
        return;
    }
    if (!pin.isEmpty()) {
        if (const std::optional<UserDB> user = logic_.getUserWithPin(pin, isMate)) {
            chat->setUserModel(*user);
        }
    }
    chat->setOpenType(1);
    nav->setNavigationBarHidden(false);
    nav->pushViewController(screen, true);
}
