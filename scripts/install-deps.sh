#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Murvel needs.
# Idempotent: when everything is present it only checks and returns.
# With --apps it also installs the large desktop applications that scripts/test-apps.sh dictates into.
set -euo pipefail

PACKAGES=(
  # toolchain and tests
  build-essential clang libclang-rt-14-dev cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # Qt and coroutines
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev
  qt6-translations-l10n libgl-dev libqt6svg6 qcoro-qt6-dev
  # X11
  libxcb1-dev libxcb-xtest0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-xkb-dev
  libxcb-keysyms1-dev libxcb-res0-dev libxcb-shape0-dev libxcb-icccm4-dev libxkbcommon-dev libxkbcommon-x11-dev
  # accessibility, sound, network, crypto, text
  libatspi2.0-dev at-spi2-core libpulse-dev libsamplerate0-dev libcurl4-openssl-dev libcpp-httplib-dev
  libssl-dev openssl curl libicu-dev libsimdjson-dev libpcre2-dev
  # speech runtime reference and benchmarks
  libopenblas-dev python3-numpy
  # integration test environment
  xvfb openbox dbus-x11 pulseaudio pulseaudio-utils espeak-ng sox xclip xterm x11-utils xdotool
  fonts-wqy-microhei
  # real applications for integration tests
  mousepad kwrite xfce4-terminal
)
if [ "${1:-}" = "--apps" ]; then
  # LibreOffice speaks AT-SPI only through its GTK 3 front end.
  PACKAGES+=(chromium firefox-esr libreoffice-writer libreoffice-gtk3)
fi

missing=()
# The machine image may bring its own Node.js with npm; Debian's npm conflicts with it.
command -v npm >/dev/null 2>&1 || missing+=(npm)
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi
