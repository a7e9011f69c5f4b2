#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit tests, integration tests inside a private
# desktop, and the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
jobs=$(nproc)

cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_BUILD_TESTS=ON -DMURVEL_BUILD_BENCH=ON >/dev/null
ninja -C build -j"$jobs"

if [ -x scripts/fetch-tokenizer.sh ]; then
  export MURVEL_TOKENIZER_DATA=$PWD/build/tokenizer-data
  scripts/fetch-tokenizer.sh "$MURVEL_TOKENIZER_DATA"
fi

status=0
ctest --test-dir build -L unit -j"$jobs" --output-on-failure --timeout 300 || status=1
MURVEL_TEST_ENV_LOGS=1 scripts/with-test-env.sh \
  ctest --test-dir build -L integration -E '^FirstRunWindow\.' --output-on-failure --timeout 300 || status=1
# The first-run window on a laptop's and a desktop's screen.
for screen in 1366x768 1920x1080; do
  MURVEL_TEST_SCREEN=$screen MURVEL_TEST_ENV_LOGS=1 scripts/with-test-env.sh \
    ctest --test-dir build -R '^FirstRunWindow\.' --output-on-failure --timeout 300 || status=1
done

# The unit tests here include the replay of every fuzz target's seed inputs (fuzz/corpus).
cmake -G Ninja -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMURVEL_SANITIZE=ON -DMURVEL_BUILD_APP=OFF \
  -DMURVEL_BUILD_BENCH=OFF >/dev/null
ninja -C build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L unit -j"$jobs" --output-on-failure --timeout 600 || status=1

# The streaming pipeline, the transcriber and the speech runtime's thread pool, phased decode
# steps and page warming hand work between threads: run them under ThreadSanitizer too.
cmake -G Ninja -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_TSAN=ON -DMURVEL_BUILD_APP=OFF \
  -DMURVEL_BUILD_BENCH=OFF >/dev/null
ninja -C build-tsan -j"$jobs" murvel_dictation_tests murvel_asr_tests
ctest --test-dir build-tsan -R 'DictationPipeline|Transcriber|ThreadPool|PhasedJob|MappedFile|TinyModel' -j"$jobs" --output-on-failure --timeout 600 \
  || status=1

exit $status
