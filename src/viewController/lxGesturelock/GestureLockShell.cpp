#include "viewController/lxGesturelock/GestureLockShell.h"

namespace {

GestureLockShell* current = nullptr;

} // namespace

GestureLockShell* GestureLockShell::shared() {
    return current;
}

void GestureLockShell::setShared(GestureLockShell* shell) {
    current = shell;
}
