/*
 * Passes the question to the shared store when that is a keychain store, and otherwise answers
 * with a flag set beforehand.
 */
#include "platform/secrets/SecretsKept.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/KeychainSecretStore.h"

#include <atomic>

namespace SecretsKept {

namespace {
std::atomic<bool> installedKept{true};
} // namespace

void check(std::function<void(bool)> done) {
    if (auto* keychain = dynamic_cast<KeychainSecretStore*>(&SecretStore::shared())) {
        keychain->checkKept(std::move(done));
        return;
    }
    // The flag is read at the call, so a later setInstalledStoreKept() leaves this answer as it
    // was.
    dispatch::runOnMain([done = std::move(done), kept = installedKept.load()] {
        if (done) {
            done(kept);
        }
    });
}

void setInstalledStoreKept(bool kept) {
    installedKept = kept;
}

} // namespace SecretsKept
