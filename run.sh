#!/usr/bin/env bash
# Builds, starts the local platform and runs the application against it.
#
# With a display the window opens and the agent signs in by hand (the demo
# account and password are printed). Without one the application runs
# offscreen, signs the demo account in, saves a picture of the main window
# and keeps running until interrupted. Arguments are passed to the
# application (for example --quit-after 30).
set -euo pipefail
cd "$(dirname "$0")"

echo "run.sh: checking the Debian packages the build needs"
./scripts/bootstrap.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Cache hits also across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
mkdir -p build
build_log="$PWD/build/run-build.log"

build_pid=""
platform_pid=""
app_pid=""
# Whether the process runs (an ended child that was not waited for yet does not).
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    [[ "${stat##*) }" != Z* ]]
}
# Asks a process (with a second argument: its whole group) to end, and makes it end if it has
# not within ten seconds; then collects it.
end_process() {
    local target=$1
    [[ "${2:-}" == group ]] && target="-$1"
    kill -TERM -- "$target" 2>/dev/null || true
    for _ in $(seq 1 100); do
        running "$1" || break
        sleep 0.1
    done
    kill -KILL -- "$target" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
# Ends whatever still runs, the application first so that it can still say "out" to the platform.
stop_all() {
    if [[ -n "$build_pid" ]]; then
        end_process "$build_pid" group
        build_pid=""
    fi
    if [[ -n "$app_pid" ]]; then
        end_process "$app_pid"
        app_pid=""
    fi
    if [[ -n "$platform_pid" ]]; then
        end_process "$platform_pid"
        platform_pid=""
    fi
}
on_signal() {
    echo "run.sh: interrupted; stopping the application and the local platform"
    stop_all
    exit "$1"
}
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'stop_all' EXIT

# The build runs in a process group of its own, so that an interruption can end all of it; its
# output goes to the log, and its progress is told every few seconds.
echo "run.sh: building (release; the first build takes several minutes); output in $build_log"
setsid bash -c 'cmake --preset release && cmake --build --preset release -j "$(nproc)" --target QwShopDesk qw-localplatform' \
    >"$build_log" 2>&1 &
build_pid=$!
told=""
last_told=$SECONDS
while running "$build_pid"; do
    sleep 1
    progress=$(grep -oE '^\[[0-9]+/[0-9]+\]' "$build_log" | tail -n 1 || true)
    if [[ -n "$progress" && "$progress" != "$told" && $((SECONDS - last_told)) -ge 5 ]]; then
        echo "run.sh: building $progress"
        told=$progress
        last_told=$SECONDS
    fi
done
build_status=0
wait "$build_pid" || build_status=$?
build_pid=""
if [[ $build_status -ne 0 ]]; then
    grep -E "error|FAILED" "$build_log" | head -20 >&2 || true
    echo "run.sh: the build failed; the whole output is in $build_log" >&2
    exit 1
fi
echo "run.sh: build done"

run_dir="$PWD/build/release/run"
# The local platform is made anew each run (ports, keys, certificate authority), so the application
# starts anew as well: settings, store and caches from an earlier run would name servers that are gone.
rm -rf "$run_dir/platform" "$run_dir/config" "$run_dir/data" "$run_dir/cache"
mkdir -p "$run_dir"
chmod 700 "$run_dir"

echo "run.sh: starting the local platform, with demo customers writing to the demo agent"
build/release/qw-localplatform --dir "$run_dir/platform" --demo &
platform_pid=$!

# The endpoints file is written last, once every service listens.
for _ in $(seq 1 300); do
    [[ -s "$run_dir/platform/endpoints.json" ]] && break
    running "$platform_pid" || { echo "run.sh: the local platform did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -s "$run_dir/platform/endpoints.json" ]] || { echo "run.sh: the local platform did not start in time" >&2; exit 1; }

# The application keeps its settings and store apart from any other use on this machine.
export XDG_CONFIG_HOME="$run_dir/config" XDG_DATA_HOME="$run_dir/data" XDG_CACHE_HOME="$run_dir/cache"

app_args=(--endpoints "$run_dir/platform/endpoints.json"
          --trust-authority "$run_dir/platform/ca.pem")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    screenshot="$run_dir/main-window.png"
    echo "run.sh: no display found; the application runs offscreen, signs the demo account in"
    echo "run.sh: and saves a picture of the main window to $screenshot"
    app_args+=(--demo-sign-in "$run_dir/platform/demo-account.json" --screenshot "$screenshot")
fi
echo "run.sh: starting the application; commands for the platform: build/release/qw-localplatform --control $run_dir/platform help"
build/release/QwShopDesk "${app_args[@]}" "$@" &
app_pid=$!
app_status=0
wait "$app_pid" || app_status=$?
app_pid=""
exit "$app_status"
