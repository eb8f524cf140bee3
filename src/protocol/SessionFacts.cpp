/*
 * Hands out session facts as immutable shared snapshots and replaces them whole under a mutex, so
 * a snapshot taken earlier keeps its old values after an update.
 */
#include "protocol/SessionFacts.h"

std::optional<QString> SessionFacts::httpServerIp(int kind) const {
    // The range tests must come before the lookup, since they keep the index within the array:
    // with seven kinds, 6 is the last one accepted and 7 or -1 gives nothing.
    if (kind < 0 || kind >= kServiceKinds || servers[size_t(kind)].isEmpty()) {
        return std::nullopt;
    }
    return servers[size_t(kind)];
}

SessionFactsHolder::SessionFactsHolder(SessionFacts initial)
    : facts_(std::make_shared<const SessionFacts>(std::move(initial))) {}

std::shared_ptr<const SessionFacts> SessionFactsHolder::snapshot() const {
    QMutexLocker lock(&mutex_);
    return facts_;
}

// The lock is held while f runs, which keeps two updates from starting from the same old value. So
// f must not call snapshot() or update() on this holder: the mutex is not recursive and would
// deadlock.
void SessionFactsHolder::update(const std::function<void(SessionFacts&)>& f) {
    QMutexLocker lock(&mutex_);
    SessionFacts changed = *facts_;
    f(changed);
    facts_ = std::make_shared<const SessionFacts>(std::move(changed));
}
