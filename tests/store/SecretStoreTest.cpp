/*
 * Runs one secret through write, read, delete and a second read, first against the in-memory store
 * and then against the keychain-backed one. Answers arrive through callbacks, so each step waits
 * for its own answer before the next begins.
 */
#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/MemorySecretStore.h"
#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Write, read back, delete, read again: the whole life of one secret.
void exercise(SecretStore& secrets) {
    bool written = false;
    secrets.writeSecret("agent01", "pa55 wörd", [&](bool ok) { written = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return written; }, 30000));

    // The outer optional tells whether the callback has run, the inner one whether a secret was
    // found.
    std::optional<std::optional<QString>> read;
    secrets.readSecret("agent01", [&](std::optional<QString> s) { read = s; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return read.has_value(); }, 30000));
    EXPECT_EQ(*read, std::optional<QString>("pa55 wörd"));

    bool deleted = false;
    secrets.deleteSecret("agent01", [&](bool ok) { deleted = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return deleted; }, 30000));

    // Without this reset the next wait would end at once on the answer from before the delete.
    read.reset();
    secrets.readSecret("agent01", [&](std::optional<QString> s) { read = s; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return read.has_value(); }, 30000));
    EXPECT_FALSE(read->has_value());
}

TEST(SecretStore, MemoryStoreKeepsSecretsForTheRun) {
    MemorySecretStore memory;
    exercise(memory);
}

// Uses the desktop's secret service when one answers, memory otherwise.
TEST(SecretStore, KeychainStoreWorksWithOrWithoutASecretService) {
    KeychainSecretStore keychain("QwShopDeskTest");
    exercise(keychain);
    std::cout << "keychain store "
              << (keychain.usesFallback() ? "fell back to memory" : "used the secret service") << std::endl;
}

} // namespace
