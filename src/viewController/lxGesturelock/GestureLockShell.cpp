/*
 * Keeps the installed shell in one file-level pointer and presents gesture screens through it.
 */
#include "viewController/lxGesturelock/GestureLockShell.h"

#include "platform/log/Log.h"
#include "platform/ui/ViewController.h"

namespace {

GestureLockShell* current = nullptr;

} // namespace

GestureLockShell* GestureLockShell::shared() {
    return current;
}

void GestureLockShell::setShared(GestureLockShell* shell) {
    current = shell;
}

void GestureLockShell::presentOnTop(ViewController* screen) {
    ViewController* top = current ? current->getTopViewController() : nullptr;
    if (!top) {
        Log::info(QStringLiteral("gesture lock: no screen to present %1 on")
                      .arg(QString::fromLatin1(screen->metaObject()->className())));
        // Deletion waits for the event loop, so a caller may still touch the screen in the current
        // turn but must not keep the pointer.
        screen->deleteLater();
        return;
    }
    top->presentViewController(screen, false);
}
