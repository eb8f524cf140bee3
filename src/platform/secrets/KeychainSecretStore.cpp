/*
 * Runs every request as a QtKeychain job started on the main thread and answers from the job's
 * finished signal. The first job that fails because of the service, not the entry, sets fallback_;
 * a read or write that met the failure is then repeated against memory_, and later calls go to
 * memory_ without starting a job. The switch is never undone for the life of the object. Nothing
 * is copied over, so after it a read finds only what was written to memory_ since.
 */
#include "platform/secrets/KeychainSecretStore.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"

#include <qt6keychain/keychain.h>

namespace {

// The service is missing or broken, as opposed to an answer about the entry.
bool serviceFailed(QKeychain::Error error) {
    // A missing entry is a proper answer: a read then gives nothing and the service stays in use.
    // Every other error, a refused access included, counts as the service failing.
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

void KeychainSecretStore::fallBack(const QString& why) {
    // Several jobs may be under way when the service fails, and each of them ends here. exchange()
    // hands the old value to the first one only, so the log gets one line.
    if (!fallback_.exchange(true)) {
        Log::info(QStringLiteral("SecretStore: no secret service (%1); secrets stay in memory for this run")
                      .arg(why));
    }
}

// Jobs are created on the main thread so their signals arrive there.
void KeychainSecretStore::readSecret(const QString& account, ReadBlock done) {
    dispatch::runOnMain([this, account, done = std::move(done)] {
        // Tested on the main thread, not at the call, so a request queued before the switch still
        // sees it.
        if (fallback_) {
            memory_.readSecret(account, done);
            return;
        }
        auto* job = new QKeychain::ReadPasswordJob(service_);
        // The job deletes itself after finished, so nothing here owns it. The handler keeps this,
        // so the store has to outlive its running jobs.
        job->setAutoDelete(true);
        job->setKey(account);
        QObject::connect(job, &QKeychain::Job::finished, [this, account, done](QKeychain::Job* j) {
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
            if (serviceFailed(read->error())) {
                fallBack(read->errorString());
                memory_.readSecret(account, done);
                return;
            }
            if (done) {
                done(read->error() == QKeychain::NoError ? std::optional<QString>(read->textData())
                                                         : std::nullopt);
            }
        });
        job->start();
    });
}

void KeychainSecretStore::writeSecret(const QString& account, const QString& secret, DoneBlock done) {
    dispatch::runOnMain([this, account, secret, done = std::move(done)] {
        if (fallback_) {
            memory_.writeSecret(account, secret, done);
            return;
        }
        auto* job = new QKeychain::WritePasswordJob(service_);
        job->setAutoDelete(true);
        job->setKey(account);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished, [this, account, secret, done](QKeychain::Job* j) {
            if (serviceFailed(j->error())) {
                fallBack(j->errorString());
                // The secret was captured for this case: the write is repeated in memory, whose
                // answer is true although the service refused it.
                memory_.writeSecret(account, secret, done);
                return;
            }
            if (done) {
                done(j->error() == QKeychain::NoError);
            }
        });
        job->start();
    });
}

void KeychainSecretStore::deleteSecret(const QString& account, DoneBlock done) {
    dispatch::runOnMain([this, account, done = std::move(done)] {
        // The copy in memory goes first whichever way the call continues, so the failure branch
        // below has only the switch to make.
        memory_.removeSecret(account);
        if (fallback_) {
            memory_.deleteSecret(account, done);
            return;
        }
        auto* job = new QKeychain::DeletePasswordJob(service_);
        job->setAutoDelete(true);
        job->setKey(account);
        QObject::connect(job, &QKeychain::Job::finished, [this, account, done](QKeychain::Job* j) {
            if (serviceFailed(j->error())) {
                fallBack(j->errorString());
            }
            if (done) {
                done(!serviceFailed(j->error()) || fallback_);
            }
        });
        job->start();
    });
}

void KeychainSecretStore::checkKept(DoneBlock done) {
    dispatch::runOnMain([this, done = std::move(done)] {
        if (fallback_) {
            if (done) {
                done(false);
            }
            return;
        }
        auto* job = new QKeychain::ReadPasswordJob(service_);
        job->setAutoDelete(true);
        job->setKey(QStringLiteral("QwShopDesk.check"));
        QObject::connect(job, &QKeychain::Job::finished, [this, done](QKeychain::Job* j) {
            // EntryNotFound is the expected answer here and passes as a working service.
            if (serviceFailed(j->error())) {
                fallBack(j->errorString());
            }
            if (done) {
                // Another job may have failed while this one ran, so the answer comes from the
                // flag and not from this job's error alone.
                done(!fallback_);
            }
        });
        job->start();
    });
}
