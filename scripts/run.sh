#!/usr/bin/env bash
# Installs what the application needs, builds Murvel and starts it in the background.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh app
cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_BUILD_TESTS=OFF -DMURVEL_BUILD_BENCH=OFF >/dev/null
ninja -C build -j"$(nproc)" murvel murvel_icons_png
exec bash scripts/start.sh build "$@"
