#pragma once

#include <cstdlib>
#include <cstring>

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

} // namespace benchrun
