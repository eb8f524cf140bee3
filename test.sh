#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, then every benchmark program in its short run.
# CTest's summary comes before the benchmark check's, which is the last line.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/bootstrap.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Cache hits also across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
jobs=$(nproc)

# Every tracked source must be formatted by the repo's .clang-format.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    unformatted=$(git ls-files -z '*.cpp' '*.h' |
        xargs -0 -r -n 50 -P "$jobs" clang-format --dry-run --Werror 2>&1 |
        sed -nE 's/^(.+):[0-9]+:[0-9]+: (warning|error): .*/\1/p' | sort -u || true)
    if [[ -n "$unformatted" ]]; then
        echo "not formatted (run clang-format -i on them):"
        echo "$unformatted"
        echo "format check failed"
        exit 1
    fi
fi

cmake --preset dev >/dev/null
mkdir -p build/dev
if ! cmake --build --preset dev -j "$jobs" >build/dev/build.log 2>&1; then
    grep -E 'error|Error|FAILED' build/dev/build.log | head -n 100
    tail -n 40 build/dev/build.log
    echo "build failed"
    exit 1
fi

# The benchmarks are built here and run short after the tests: a change that breaks one fails here, not at
# the next measurement.
if ! cmake --build --preset dev -j "$jobs" --target bench >build/dev/bench-build.log 2>&1; then
    grep -E 'error|Error|FAILED' build/dev/bench-build.log | head -n 100
    echo "benchmark build failed"
    exit 1
fi

# The fuzz targets are built, not run, with clang: only they and the libraries they link, not a second
# whole tree. Code that gcc takes and clang does not fails here. Unoptimised, without the sanitizers and
# without precompiled headers (which ccache cannot reuse for clang across checkouts): a compile or link
# error shows as it would in the fuzz preset, at about two thirds of its cost and cached from run to run.
cmake --preset fuzz -B build/fuzzcheck -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
if ! cmake --build build/fuzzcheck -j "$jobs" --target fuzz >build/fuzzcheck/build.log 2>&1; then
    grep -E 'error|Error|FAILED' build/fuzzcheck/build.log | head -n 100
    echo "fuzz target build failed"
    exit 1
fi

set +e
ctest --preset dev -j "$jobs" >build/dev/ctest.log 2>&1
status=$?
set -e
grep -vE 'tests passed|tests failed|^Total Test time' build/dev/ctest.log || true
grep -E 'tests passed|tests failed' build/dev/ctest.log | tail -n 1

# Every benchmark program once in its short run: one that fails or prints no RESULT line fails the run.
# Its summary is the last line; the exit status is CTest's when that failed, else the check's.
set +e
./scripts/bench-short.sh build/dev
bench_status=$?
set -e
if [[ $status -eq 0 ]]; then
    status=$bench_status
fi
exit $status
