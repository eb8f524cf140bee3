/*
 * Reduces the window's show, hide and state-change events to two callbacks, background and
 * foreground. Each such event makes update() work out anew whether the window is away, and a
 * callback runs when that answer changes. A window not yet shown does not count as away.
 */
#include "app/WindowLifeCycle.h"

#include <QEvent>
#include <QWidget>

WindowLifeCycle::WindowLifeCycle(QWidget* window, std::function<void()> background,
                                 std::function<void()> foreground)
    : QObject(window), window_(window), toBackground_(std::move(background)),
      toForeground_(std::move(foreground)) {
    setObjectName(QString(kObjectName));
    window_->installEventFilter(this);
    shown_ = window_->isVisible();
}

bool WindowLifeCycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
            shown_ = true;
            update();
            break;
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowLifeCycle::update() {
    const bool away = shown_ && (window_->isMinimized() || !window_->isVisible());
    if (away == background_) {
        return;
    }
    // Stored before the callback, so an event raised inside it compares with the new state. Hiding
    // a minimised window calls nothing: it was away already.
    background_ = away;
    if (away) {
        toBackground_();
    } else {
        toForeground_();
    }
}
