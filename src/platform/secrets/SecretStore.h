#pragma once

#include <QString>

#include <functional>
#include <optional>

// Where secrets (the remembered password) are kept: the desktop's keychain.
// Every operation answers through its block, on the main thread, later.
class SecretStore {
public:
    // The secret, or nothing when none is stored or it could not be read.
    using ReadBlock = std::function<void(std::optional<QString> secret)>;
    using DoneBlock = std::function<void(bool ok)>;

    virtual ~SecretStore() = default;

    virtual void readSecret(const QString& account, ReadBlock done) = 0;
    virtual void writeSecret(const QString& account, const QString& secret, DoneBlock done) = 0;
    virtual void deleteSecret(const QString& account, DoneBlock done) = 0;

    // The process-wide store: the keychain unless setShared() installed another.
    static SecretStore& shared();
    // Installs a store (nullptr restores the keychain). The caller keeps ownership.
    static void setShared(SecretStore* store);
};
