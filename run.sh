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

./scripts/bootstrap.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Cache hits also across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
mkdir -p build
build_log="$PWD/build/run-build.log"
if ! { cmake --preset release && cmake --build --preset release -j "$(nproc)" --target QwShopDesk qw-localplatform; } \
    >"$build_log" 2>&1; then
    grep -E "error|FAILED" "$build_log" | head -20 >&2 || true
    echo "run.sh: the build failed; the whole output is in $build_log" >&2
    exit 1
fi

run_dir="$PWD/build/release/run"
# The local platform is made anew each run (ports, keys, certificate authority), so the application
# starts anew as well: settings, store and caches from an earlier run would name servers that are gone.
rm -rf "$run_dir/platform" "$run_dir/config" "$run_dir/data" "$run_dir/cache"
mkdir -p "$run_dir"
chmod 700 "$run_dir"

build/release/qw-localplatform --dir "$run_dir/platform" &
platform_pid=$!
trap 'kill "$platform_pid" 2>/dev/null || true' EXIT

# The endpoints file is written last, once every service listens.
for _ in $(seq 1 300); do
    [[ -s "$run_dir/platform/endpoints.json" ]] && break
    kill -0 "$platform_pid" 2>/dev/null || { echo "run.sh: the local platform did not start" >&2; exit 1; }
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
build/release/QwShopDesk "${app_args[@]}" "$@"
