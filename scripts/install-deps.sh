#!/usr/bin/env bash
# Installs the Debian packages Murvel needs. Idempotent: when everything is present it only checks and returns.
#   install-deps.sh app    what building and running the application needs (scripts/run.sh)
#   install-deps.sh test   that, and everything the tests, benchmarks and their private desktop need (default)
#   install-deps.sh apps   that, and the large desktop applications that scripts/test-apps.sh dictates into
set -euo pipefail

what=${1:-test}
case "$what" in app | test | apps) ;; *) echo "usage: $0 [app|test|apps]" >&2; exit 2 ;; esac

APP_PACKAGES=(
  # toolchain
  build-essential clang cmake ninja-build pkg-config
  # Qt and coroutines
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev
  qt6-translations-l10n libgl-dev libqt6svg6 qcoro-qt6-dev
  # X11
  libxcb1-dev libxcb-xtest0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-xkb-dev
  libxcb-res0-dev libxcb-shape0-dev libxcb-icccm4-dev libxkbcommon-dev libxkbcommon-x11-dev
  # accessibility, sound, network, crypto, text
  libatspi2.0-dev at-spi2-core libpulse-dev libsamplerate0-dev libcurl4-openssl-dev libcpp-httplib-dev
  libssl-dev openssl curl libicu-dev libsimdjson-dev libpcre2-dev
)

TEST_PACKAGES=(
  # test frameworks, sanitizers, benchmarks
  libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  # speech runtime reference and benchmarks
  libopenblas-dev python3-numpy
  # integration test environment
  xvfb openbox dbus-x11 pulseaudio pulseaudio-utils espeak-ng sox xclip xterm x11-utils xdotool
  fonts-wqy-microhei
  # a system tray host, and the checkers of the desktop entry and the AppStream metadata
  trayer desktop-file-utils appstream hicolor-icon-theme
  # real applications for integration tests
  mousepad kwrite xfce4-terminal
  # a clipboard manager beside the dictations, as on many desktops
  parcellite
)
# LibreOffice speaks AT-SPI only through its GTK 3 front end.
LARGE_APP_PACKAGES=(chromium firefox-esr libreoffice-writer libreoffice-calc libreoffice-gtk3 gnome-text-editor)

packages=("${APP_PACKAGES[@]}")
[ "$what" = app ] || packages+=("${TEST_PACKAGES[@]}")
[ "$what" != apps ] || packages+=("${LARGE_APP_PACKAGES[@]}")

missing=()
# The machine image may bring its own Node.js with npm; Debian's npm conflicts with it.
[ "$what" = app ] || command -v npm >/dev/null 2>&1 || missing+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  apt="export DEBIAN_FRONTEND=noninteractive; apt-get -o DPkg::Lock::Timeout=900 update -q &&
    apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    bash -c "$apt"
  elif command -v sudo >/dev/null; then
    sudo bash -c "$apt"
  else
    # Debian installed with a root password has no sudo.
    echo "Installing packages as root: ${missing[*]}" >&2
    su root -c "$apt"
  fi
fi
