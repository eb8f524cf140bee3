#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// How far a benchmark program runs: in full, or short when the environment variable QW_BENCH_SHORT is set
// (to anything but "" or "0"). A short run takes a few iterations on small sizes, offscreen, only to show
// that the program still runs through to its RESULT lines (./test.sh runs every program so, in the debug
// build); its figures mean nothing. Read from the environment rather than the arguments, so that the sizes
// can be settled where they are declared, before main (Google Benchmark registers its cases there).
namespace benchrun {

inline bool isShort() {
    static const bool value = [] {
        const char* setting = std::getenv("QW_BENCH_SHORT");
        return setting && *setting && std::strcmp(setting, "0") != 0;
    }();
    return value;
}

// The full run's value, or the short run's.
template <typename T> T pick(T full, T quick) {
    return isShort() ? quick : full;
}

// The least time a Google Benchmark case is run for: the full run's, or one that a single iteration
// meets.
inline double minTime(double full) {
    return pick(full, 1e-6);
}

// The middle value (the mean of the middle two for an even count); 0 for none. A ratio of medians, or the
// median of ratios taken in turns, stays put when a few rounds meet a busy moment of the machine.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    if (values.size() % 2 == 1) {
        return values[middle];
    }
    const double upper = values[middle];
    return (upper + *std::max_element(values.begin(), values.begin() + middle)) / 2;
}

// Seconds of processor time this thread has used: what a loop on one thread costs, whatever else the
// machine runs meanwhile (a turn it waits for a core is not counted).
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds on the steady clock, for work spread over threads or waiting on a file or a link.
inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A measured piece of work and its baseline timed in turns, round after round: each round times both,
// the first of them taking turns, so that a busy moment of the machine weighs on the two alike. The ratio
// (baseline / measured) is the median of the rounds' own ratios; three runs in a row agree on it where a
// single long timing of each, one after the other, does not.
struct InTurns {
    std::vector<double> baseline; // seconds per round
    std::vector<double> measured;
    double ratio() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < baseline.size() && i < measured.size(); ++i) {
            if (measured[i] > 0) {
                ratios.push_back(baseline[i] / measured[i]);
            }
        }
        return median(ratios);
    }
};

// Runs rounds rounds of the two; clock is threadSeconds or wallSeconds, and before (when given) runs
// untimed ahead of each timing, to bring what both start from to the same state.
inline InTurns inTurns(int rounds, const std::function<void()>& baseline,
                       const std::function<void()>& measured, double (*clock)() = &threadSeconds,
                       const std::function<void()>& before = {}) {
    InTurns out;
    const auto time = [&](const std::function<void()>& work) {
        if (before) {
            before();
        }
        const double start = clock();
        work();
        return clock() - start;
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            out.baseline.push_back(time(baseline));
            out.measured.push_back(time(measured));
        } else {
            out.measured.push_back(time(measured));
            out.baseline.push_back(time(baseline));
        }
    }
    return out;
}

// A benchmark that fails says why and ends with 1, its RESULT lines so far written out, rather than
// aborting with them still in its output buffer: an exception nothing caught ends here.
[[noreturn]] inline void reportFailure() {
    std::string why = "ended without an exception";
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "an exception that is not a std::exception";
        }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Every program that includes this header reports its failure so, from before main.
inline const bool failureReported = (std::set_terminate(&reportFailure), true);

} // namespace benchrun
