#pragma once

#include <functional>

// Whether a secret written to the process-wide secret store outlives this run.
namespace SecretsKept {

// Answers on the main thread, later: the keychain asks the desktop's secret
// service (false when none answers and secrets live in memory only).
void check(std::function<void(bool kept)> done);

// What a store installed in the keychain's place (tests install a memory
// store) answers; true unless a test plays a machine without a secret service.
void setInstalledStoreKept(bool kept);

} // namespace SecretsKept
