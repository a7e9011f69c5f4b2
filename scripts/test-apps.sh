#!/usr/bin/env bash
# Dictation into the large applications people use, which would make the test command too slow: installs
# Chromium, Firefox, LibreOffice and GNOME Text Editor, runs the dictation tests against a browser text area
# and password input, a Writer document, a Calc cell and a text editor's document, then the latency benchmark
# for every application.
#   scripts/test-apps.sh [--no-bench]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh apps
cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURVEL_BUILD_TESTS=ON -DMURVEL_BUILD_BENCH=ON >/dev/null
ninja -C build -j"$(nproc)" murvel_integration_tests murvel_dictation_driver murvel_focus_fixture clipboard_owner \
  bench_InsertionBench

status=0
MURVEL_TEST_APPS=1 MURVEL_TEST_ENV_LOGS=1 scripts/with-test-env.sh \
  ctest --test-dir build -L integration -R 'InstalledApplications' --output-on-failure --timeout 300 || status=1
if [ "${1:-}" != "--no-bench" ]; then
  scripts/with-test-env.sh build/bench/bench_InsertionBench || status=1
fi
exit $status
