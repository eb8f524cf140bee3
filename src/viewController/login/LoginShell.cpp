#include "viewController/login/LoginShell.h"

namespace {
LoginShell* current = nullptr;
} // namespace

LoginShell* LoginShell::shared() {
    return current;
}

void LoginShell::setShared(LoginShell* shell) {
    current = shell;
}
