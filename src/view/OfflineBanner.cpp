#include "view/OfflineBanner.h"

#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"

#include <QHBoxLayout>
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
    Window* window = Window::mainWindow();
    if (!window || window->banner()) {
        return;
    }
    Banner& b = banner();
    b.view = new QWidget(window);
    ViewTag::set(b.view, kOfflineViewTag);
    b.view->setFixedHeight(kHeight);
    b.view->setAutoFillBackground(true);
    b.view->setStyleSheet(QStringLiteral("background-color: #FFF799;"));
    b.text = new QLabel(QStringLiteral("同步中..."), b.view);
    b.text->setStyleSheet(QStringLiteral("color: #61502E; font-size: 12px;"));
    auto* line = new QHBoxLayout(b.view);
    line->setContentsMargins(10, 0, 0, 0);
    line->addWidget(b.text);
    b.view->setHidden(LogicManager::sharedLogicManager().canConnectNet());
    window->setBanner(b.view);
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
