/*
 * Keeps the secrets in one hash behind a mutex. The methods that take a block do their work at
 * once on the calling thread, and only the answer goes through the main thread, so a read made
 * right after a write already finds the value. No lock is held while a block runs, so a block may
 * call the store again.
 */
#include "platform/secrets/MemorySecretStore.h"

#include "platform/dispatch/Dispatch.h"

void MemorySecretStore::readSecret(const QString& account, ReadBlock done) {
    auto value = secret(account);
    dispatch::runOnMain([done = std::move(done), value] {
        if (done) {
            done(value);
        }
    });
}

void MemorySecretStore::writeSecret(const QString& account, const QString& secret, DoneBlock done) {
    setSecret(account, secret);
    dispatch::runOnMain([done = std::move(done)] {
        if (done) {
            done(true);
        }
    });
}

void MemorySecretStore::deleteSecret(const QString& account, DoneBlock done) {
    removeSecret(account);
    dispatch::runOnMain([done = std::move(done)] {
        if (done) {
            done(true);
        }
    });
}

std::optional<QString> MemorySecretStore::secret(const QString& account) const {
    QMutexLocker lock(&mutex_);
    auto it = secrets_.constFind(account);
    if (it == secrets_.constEnd()) {
        return std::nullopt;
    }
    // The copy is made before the lock is released.
    return *it;
}

void MemorySecretStore::setSecret(const QString& account, const QString& secret) {
    QMutexLocker lock(&mutex_);
    secrets_.insert(account, secret);
}

void MemorySecretStore::removeSecret(const QString& account) {
    QMutexLocker lock(&mutex_);
    secrets_.remove(account);
}
