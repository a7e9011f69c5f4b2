#!/usr/bin/env bash
# Fuzzes one parser for a while with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/fuzz.sh TARGET [SECONDS]   (default 60). Targets: the fuzz/*.cpp names, e.g. model_config.
# New inputs go to build-fuzz/corpus/TARGET; a crash leaves its input in build-fuzz/ (add it to the seed
# corpus, fuzz/corpus/TARGET, once fixed).
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-60}
[ -f "fuzz/$target.cpp" ] || { echo "no fuzz target $target; there are: $(cd fuzz && ls corpus | tr '\n' ' ')" >&2; exit 2; }

cmake -G Ninja -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_FUZZ=ON >/dev/null
ninja -C build-fuzz "fuzz_$target"

mkdir -p "build-fuzz/corpus/$target"
cd build-fuzz
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  "./fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "corpus/$target" "../fuzz/corpus/$target"
