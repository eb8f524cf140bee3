/*
 * Keeps the installed shell as an atomic pointer, null until install().
 */
#include "view/AppShell.h"

#include <atomic>

namespace {
std::atomic<AppShell*> installed{nullptr};
} // namespace

AppShell* AppShell::shared() {
    return installed.load();
}

void AppShell::install(AppShell* shell) {
    installed.store(shell);
}
