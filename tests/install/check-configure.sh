#!/usr/bin/env bash
# Configures a clone of the sources with the README's build command, as written, on a machine without the
# tests' packages (their CMake packages disabled), and checks that it would build what the README names.
# Compiling is left out: it takes minutes, and the build of the tests compiles the same targets.
# Usage: check-configure.sh SOURCE_DIR README
set -euo pipefail
source=$(cd "$1" && pwd) readme=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command=$(sed -n 's/^    \(cmake -B build && cmake --build build .*\)$/\1/p' "$readme" | head -n 1)
[ -n "$command" ] || fail "the README has no build command"
configure=${command%% && *}
targets=${command##*--target }

# A clone of the sources: the same files, a build folder of its own.
mkdir "$scratch/clone"
for entry in "$source"/*; do
  [ "$(basename "$entry")" = build ] || ln -s "$entry" "$scratch/clone/"
done
cd "$scratch/clone"
eval "$configure -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON" >"$scratch/configure.log" 2>&1 \
  || { cat "$scratch/configure.log" >&2; fail "$configure does not configure without the tests' packages"; }
grep -qx "MURVEL_BUILD_TESTS:BOOL=OFF" build/CMakeCache.txt || fail "the tests are configured without their packages"
for target in $targets; do
  grep -q "/$target.dir$" build/CMakeFiles/TargetDirectories.txt || fail "the build has no target $target"
done
echo "1 passed, 0 failed"
