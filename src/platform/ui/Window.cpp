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
    rememberMainSize();
}

Window::~Window() {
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
        controller->lower();
        controller->beginAppearanceTransition(true, false);
    }
    if (old) {
        old->hide();
        old->endAppearanceTransition();
        // Screens the old root presented go with it.
        for (ViewController* p = old->presentedViewController(); p; p = p->presentedViewController()) {
            p->hide();
            p->deleteLater();
        }
        old->deleteLater();
    }
    if (controller) {
        controller->endAppearanceTransition();
    }
}

void Window::addFullSizeChild(QWidget* view) {
    view->setParent(this);
    view->setProperty(kFullSize, true);
    view->setGeometry(rect());
    view->raise();
    view->show();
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
}
