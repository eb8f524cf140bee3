#!/usr/bin/env bash
# Installs every Debian package the build, tests, benchmarks and fonts need.
# Does nothing when all of them are already installed.
set -euo pipefail

packages=(
  cmake ninja-build ccache pkg-config g++ clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-tools-dev
  qt6-httpserver-dev qt6-websockets-dev qt6-multimedia-dev qt6-webengine-dev
  libqt6svg6 qt6-qpa-plugins
  qtkeychain-qt6-dev libsecret-1-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3
  nettle-dev libicu-dev libspeex-dev libspeexdsp-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openssl ca-certificates fonts-wqy-microhei
  fonts-material-design-icons-iconfont fonts-noto-color-emoji
  xvfb xauth libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
