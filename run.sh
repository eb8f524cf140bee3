#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
# Arguments are passed to the application (for example --quit-after 5).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/bootstrap.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Cache hits also across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target QwShopDesk >/dev/null

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run.sh: no display found; the application runs offscreen"
fi
exec build/release/QwShopDesk "$@"
