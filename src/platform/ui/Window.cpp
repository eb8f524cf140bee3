/*
 * Arranges the root controller, the banner and the full-size children as siblings in one widget,
 * and passes the newest live window's size to MainScreen. A change of root, banner, banner
 * visibility or window size ends in layoutScreens, which first lays out the root for the banner's
 * room and then puts the banner where the root asks. The list behind mainWindow is filled by the
 * constructor and cleared of a window by its destructor.
 */
#include "platform/ui/Window.h"

#include "platform/screen/MainScreen.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewController.h"

#include <QApplication>
#include <QPointer>

#include <atomic>

namespace {

QList<QPointer<Window>>& windows() {
    static QList<QPointer<Window>> list;
    return list;
}

constexpr const char* kFullSize = "qw_fullSize";

void rememberMainSize() {
    if (Window* main = Window::mainWindow()) {
        MainScreen::setSize(main->size());
    }
}

} // namespace

Window::Window(QWidget* parent) : QWidget(parent) {
    // Chinese texts need a CJK face; offscreen rendering would otherwise pick
    // a Latin default and draw boxes.
    QFont appFont = QApplication::font();
    appFont.setFamilies({QString::fromLatin1(Theme::kFontFamily)});
    appFont.setPixelSize(15);
    QApplication::setFont(appFont);
    setFont(appFont);

    resize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Theme::kText);
    setPalette(pal);
    windows().append(this);
    // The resize above came before the window joined the list, so its size is stored here.
    rememberMainSize();
}

Window::~Window() {
    if (banner_) {
        banner_->removeEventFilter(this);
    }
    // The entry is removed by hand because its QPointer is still set while this destructor runs;
    // otherwise rememberMainSize would take the size of the dying window. With no window left, the
    // last size stays.
    windows().removeAll(QPointer<Window>(this));
    windows().removeAll(QPointer<Window>());
    rememberMainSize();
}

void Window::setRootViewController(ViewController* controller) {
    ViewController* old = root_;
    if (old == controller) {
        return;
    }
    root_ = controller;
    if (old) {
        old->beginAppearanceTransition(false, false);
    }
    if (controller) {
        addFullSizeChild(controller);
        // addFullSizeChild has just raised the new root; it goes to the bottom so that the banner
        // and the overlays stay above it.
        controller->lower();
        controller->beginAppearanceTransition(true, false);
    }
    if (old) {
        old->hide();
        old->endAppearanceTransition();
        // Screens the old root presented go with it.
        for (ViewController* p = old->presentedViewController(); p; p = p->presentedViewController()) {
            p->hide();
            // Deferred deletion keeps p valid for the loop's next step, which still asks it for
            // its presented controller.
            p->deleteLater();
        }
        old->deleteLater();
    }
    if (controller) {
        controller->endAppearanceTransition();
    }
    layoutScreens();
}

void Window::addFullSizeChild(QWidget* view) {
    view->setParent(this);
    view->setProperty(kFullSize, true);
    view->setGeometry(rect());
    view->raise();
    view->show();
}

void Window::setBanner(QWidget* banner) {
    if (banner_ == banner) {
        return;
    }
    delete banner_;
    banner_ = banner;
    if (banner) {
        banner->setParent(this);
        // Over the root alone: what is presented over it and the overlays stay above.
        QWidget* above = nullptr;
        const QObjectList& stack = children(); // bottom first
        // With the children root, sheet, banner the search starts at 1 and finds the sheet;
        // without a root it starts at the end, so the banner is simply raised.
        for (qsizetype i = root_ ? stack.indexOf(root_) + 1 : stack.size(); i < stack.size() && !above; ++i) {
            above = stack[i] != banner ? qobject_cast<QWidget*>(stack[i]) : nullptr;
        }
        if (above) {
            banner->stackUnder(above);
        } else {
            banner->raise();
        }
        banner->installEventFilter(this);
    }
    layoutScreens();
}

int Window::bannerRoom(const QWidget* screen) {
    const auto* shown = screen ? qobject_cast<const Window*>(screen->window()) : nullptr;
    // isHidden tells only of the banner's own hiding, so a banner due to show takes its room even
    // while the window is not visible yet.
    if (!shown || !shown->banner_ || shown->banner_->isHidden() || !shown->root_ ||
        (screen != shown->root_ && !shown->root_->isAncestorOf(screen))) {
        return 0;
    }
    return shown->banner_->height();
}

void Window::placeBanner() {
    if (!banner_) {
        return;
    }
    const std::optional<int> line = root_ ? root_->bannerLine() : std::nullopt;
    // The line counts from the root's top: with the root at y 0 and a line of 44 the banner sits
    // at 44.
    banner_->setGeometry(0, line ? root_->y() + *line : 0, width(), banner_->height());
}

void Window::layoutScreens() {
    if (root_) {
        root_->layOutBelowBanner(rect(), bannerRoom(root_));
        root_->bannerRoomChanged();
    }
    placeBanner();
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (watched == banner_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        // The banner's isHidden has already changed when these events arrive, so bannerRoom sees
        // the new state.
        layoutScreens();
    }
    return QWidget::eventFilter(watched, event);
}

Window* Window::mainWindow() {
    auto& list = windows();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (*it) {
            return *it;
        }
    }
    return nullptr;
}

Window* Window::of(const QWidget* view) {
    if (view) {
        if (auto* w = qobject_cast<Window*>(view->window())) {
            return w;
        }
    }
    return mainWindow();
}

QSize Window::mainSize() {
    return MainScreen::size();
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rememberMainSize();
    for (QObject* child : children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (view && view->property(kFullSize).toBool()) {
            view->setGeometry(rect());
        }
    }
    // The loop gave the root the full rect too, so it is laid out again for the banner's room.
    layoutScreens();
}
