#pragma once

#include "platform/secrets/MemorySecretStore.h"

#include <atomic>

// Secrets in the desktop's secret service through QtKeychain jobs. When the
// service does not answer, this and every later secret of the process is kept
// in memory only.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    void readSecret(const QString& account, ReadBlock done) override;
    void writeSecret(const QString& account, const QString& secret, DoneBlock done) override;
    void deleteSecret(const QString& account, DoneBlock done) override;
    // Answers (main thread) whether secrets outlive this run: asks the secret service for an entry that
    // is never written; any answer about the entry means the service is there, none means memory only.
    void checkKept(DoneBlock done);

    // True once the secret service failed and memory took over.
    bool usesFallback() const { return fallback_; }

private:
    void fallBack(const QString& why);

    QString service_;
    std::atomic<bool> fallback_{false};
    MemorySecretStore memory_;
};
