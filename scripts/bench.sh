#!/usr/bin/env bash
# Builds the benchmark programs and runs them one after another; each prints its own ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_BUILD_TESTS=ON -DMURVEL_BUILD_BENCH=ON >/dev/null
ninja -C build -j"$(nproc)"
for bench in build/bench/bench_* build/bench/*/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  case "$bench" in
    # Dictation into real applications needs the test desktop; without arguments it tries every one.
    */bench_InsertionBench) scripts/with-test-env.sh "$bench" ;;
    *) "$bench" "$@" ;;
  esac
done
