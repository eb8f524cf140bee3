#pragma once

#include "platform/secrets/SecretStore.h"

#include <QHash>
#include <QMutex>

// Secrets kept in memory for the running process only: the keychain's stand-in
// when no secret service answers, and the store tests install.
class MemorySecretStore : public SecretStore {
public:
    void readSecret(const QString& account, ReadBlock done) override;
    void writeSecret(const QString& account, const QString& secret, DoneBlock done) override;
    void deleteSecret(const QString& account, DoneBlock done) override;

    // Synchronous forms, for the keychain store's fallback.
    std::optional<QString> secret(const QString& account) const;
    void setSecret(const QString& account, const QString& secret);
    void removeSecret(const QString& account);

private:
    mutable QMutex mutex_;
    QHash<QString, QString> secrets_;
};
