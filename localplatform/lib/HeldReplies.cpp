#include "HeldReplies.h"

#include <utility>

void HeldReplies::hold(const QString& key, int count) {
    if (count == 0) {
        wanted_.remove(key);
        return;
    }
    wanted_.insert(key, count < 0 ? -1 : count);
}

bool HeldReplies::take(const QStringList& keys, const QString& label, std::function<void()> send) {
    for (const QString& key : keys) {
        const auto it = wanted_.find(key);
        if (it == wanted_.end()) {
            continue;
        }
        if (*it > 0 && --*it == 0) {
            wanted_.erase(it);
        }
        held_.append({label, std::move(send)});
        return true;
    }
    return false;
}

QStringList HeldReplies::labels() const {
    QStringList out;
    for (const Held& h : held_) {
        out.append(h.label);
    }
    return out;
}

bool HeldReplies::release(qsizetype index) {
    if (index < 0 || index >= held_.size()) {
        return false;
    }
    // Taken out first: sending may hold or release again.
    const std::function<void()> send = held_.takeAt(index).send;
    send();
    return true;
}

void HeldReplies::releaseAll() {
    while (release(0)) {
    }
}
