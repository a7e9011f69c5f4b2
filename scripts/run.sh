#!/usr/bin/env bash
# Installs what the application needs, builds Murvel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh app
cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_BUILD_TESTS=OFF -DMURVEL_BUILD_BENCH=OFF >/dev/null
ninja -C build -j"$(nproc)" murvel murvel_icons_png
cat <<TEXT

Murvel is built: $PWD/build/src/murvel
It keeps running in the system tray after its window is closed; quit it from the tray menu or the window's menu.
To add it to the desktop's application menu: sudo cmake --install build  (see "Set-up" in README.md)

TEXT
exec build/src/murvel "$@"
