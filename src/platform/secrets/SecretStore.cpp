/*
 * Hands out the process-wide secret store: the installed one, else a keychain store built on first
 * use.
 */
#include "platform/secrets/SecretStore.h"

#include "platform/secrets/KeychainSecretStore.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<SecretStore*> installed{nullptr};
} // namespace

SecretStore& SecretStore::shared() {
    if (SecretStore* store = installed.load()) {
        return *store;
    }
    // The application name is read once, when this line first runs; setting it later does not
    // change the service name.
    static KeychainSecretStore keychain(QCoreApplication::applicationName().isEmpty()
                                            ? QStringLiteral("QwShopDesk")
                                            : QCoreApplication::applicationName());
    return keychain;
}

void SecretStore::setShared(SecretStore* store) {
    installed.store(store);
}
