#!/usr/bin/env bash
# Runs every benchmark program of a build folder once in its short run (QW_BENCH_SHORT=1: a few
# iterations on small sizes, offscreen and headless) and checks that each ends with 0 and prints a RESULT
# line, so that a benchmark that no longer runs is found here and not at the next measurement. A short
# run's figures mean nothing. Prints a line per program and, last, the summary; each program's output is
# kept in <build folder>/bench-short/<program>.log.
#
# Usage: scripts/bench-short.sh [BUILD_FOLDER]   (build/dev by default; its "bench" target built)
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/dev}
list="$build/bench/programs.txt"
if [[ ! -s "$list" ]]; then
    echo "bench check failed: no benchmark programs listed in $list (configure $build and build its bench target)"
    exit 1
fi
logs="$build/bench-short"
rm -rf "$logs"
mkdir -p "$logs"

export QW_BENCH_SHORT=1 QT_QPA_PLATFORM=offscreen
# As the test preset runs the sanitized build (a debug build without sanitizers ignores them).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:new_delete_type_mismatch=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
unset DISPLAY WAYLAND_DISPLAY
# One program's limit: a short run takes seconds; one that hangs is stopped and fails.
limit=300

# As many programs at once as this machine has cores (the short runs wait for sign-ins, pages and
# timers much of the time); BENCH_JOBS=1 runs them one after the other.
jobs=${BENCH_JOBS:-$(nproc)}

# Runs one program; its exit status and time go beside its log.
run() {
    local program=$1 log=$2 began=$SECONDS status=0
    if [[ -x "$program" ]]; then
        timeout --kill-after=10 "$limit" "$program" </dev/null >"$log" 2>&1
        status=$?
    else
        echo "$program is not built" >"$log"
        status=127
    fi
    echo "$status $((SECONDS - began))" >"$log.status"
}

started=$SECONDS
programs=()
while IFS= read -r program; do
    [[ -n "$program" ]] || continue
    programs+=("$program")
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
        wait -n
    done
    run "$program" "$logs/$(basename "$program").log" &
done <"$list"
wait

failed=()
for program in "${programs[@]}"; do
    name=$(basename "$program")
    log="$logs/$name.log"
    status=1 took=0
    read -r status took <"$log.status" || true
    if [[ $status -eq 127 && ! -x "$program" ]]; then
        problem="is not built"
    elif [[ $status -eq 124 || $status -eq 137 ]]; then
        problem="did not end within $limit s"
    elif [[ $status -ne 0 ]]; then
        problem="exited with $status"
    elif ! grep -q '^RESULT ' "$log"; then
        problem="printed no RESULT line"
    else
        echo "bench check: $name ran short in $took s"
        continue
    fi
    failed+=("$name")
    echo "bench check: $name $problem (its output: $log); the last lines:"
    tail -n 15 "$log" | sed 's/^/    /'
done

count=${#programs[@]}
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "bench check failed: ${#failed[@]} of $count benchmark programs: ${failed[*]} ($((SECONDS - started)) s)"
    exit 1
fi
echo "bench check: all $count benchmark programs ran short and printed their RESULT lines ($((SECONDS - started)) s)"
