#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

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
