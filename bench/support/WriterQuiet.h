#pragma once

#include "platform/store/Store.h"

#include <atomic>
#include <chrono>

// The moment the store's writer last ran a statement: the store is quiet once it lies a while back.
class WriterQuiet {
public:
    explicit WriterQuiet(store::Store& store) : store_(store) {
        last_ = Clock::now().time_since_epoch().count();
        store_.traceWriter([this](const char*, int) { last_ = Clock::now().time_since_epoch().count(); });
    }
    ~WriterQuiet() { store_.traceWriter({}); }
    WriterQuiet(const WriterQuiet&) = delete;
    WriterQuiet& operator=(const WriterQuiet&) = delete;

    bool quietFor(int ms) const {
        return Clock::now().time_since_epoch().count() - last_.load() >
               std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    store::Store& store_;
    std::atomic<Clock::rep> last_;
};
