#include "view/OfflineBanner.h"

#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace OfflineBanner {

namespace {

struct Banner {
    QPointer<QWidget> view; // owned by the main window
    QPointer<QLabel> text;
};

Banner& banner() {
    static Banner shared;
    static const bool observing = [] {
        // Follows for the whole run: the announcer lives as long as the process, on the main thread,
        // where the banner's window is.
        SessionAnnouncer& announcer = Session::announcer();
        QObject::connect(&announcer, &SessionAnnouncer::offlineChanged, &announcer, [](bool off) {
            // Whichever screen shows first, an agent who goes offline sees it.
            if (off && !shared.view) {
                addOfflineTipView();
                setOfflineViewY(NavigationController::kBarHeight);
            }
            HideOffLineTip(!off);
        });
        return true;
    }();
    Q_UNUSED(observing);
    return shared;
}

} // namespace

void followOfflineNotification() {
    banner();
}

void addOfflineTipView() {
    QWidget* window = Window::mainWindow();
    if (!window) {
        return;
    }
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ViewTag::get(child) == kOfflineViewTag) {
            child->raise();
            return;
        }
    }
    Banner& b = banner();
    const int width = window->width();
    b.view = new QWidget(window);
    ViewTag::set(b.view, kOfflineViewTag);
    b.view->setGeometry(0, 0, width, 20);
    b.view->setAutoFillBackground(true);
    b.view->setStyleSheet(QStringLiteral("background-color: #FFF799;"));
    b.text = new QLabel(QStringLiteral("同步中..."), b.view);
    b.text->setGeometry(10, 0, width - 10, 20);
    b.text->setStyleSheet(QStringLiteral("color: #61502E; font-size: 12px;"));
    b.view->setHidden(LogicManager::sharedLogicManager().canConnectNet());
    b.view->raise();
}

void setOfflineViewY(float y) {
    if (QWidget* view = banner().view) {
        view->move(view->x(), int(y));
    }
}

void HideOffLineTip(bool hidden) {
    if (QWidget* view = banner().view) {
        view->setHidden(hidden);
    }
}

void setTipText(const QString& text) {
    if (QLabel* label = banner().text) {
        label->setText(text);
    }
}

QLabel* tipText() {
    return banner().text;
}

} // namespace OfflineBanner
