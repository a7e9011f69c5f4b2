#!/usr/bin/env bash
# Starts Murvel with the run command's start step inside a terminal of its own (a pseudo-terminal that
# `script` holds), closes that terminal, and checks that Murvel lives on and quits when asked.
# Usage: check-start.sh BUILD_DIR START_SCRIPT   (inside scripts/with-test-env.sh)
set -euo pipefail
build=$1 start=$2
[ -n "${DISPLAY:-}" ] || { echo "needs scripts/with-test-env.sh"; exit 0; }
scratch=$(mktemp -d)
fail() { echo "FAIL: $*" >&2; exit 1; }
# Polls `$@` for up to 60 s.
within_a_minute() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
murvel=""
trap '[ -z "$murvel" ] || kill "$murvel" 2>/dev/null || true; rm -rf "$scratch"' EXIT

# A user of its own, so that no other Murvel answers as the running instance.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The terminal's shell stays after the start step, as a user's would.
script -qfec "bash '$start' '$build'; echo shell \$\$; exec sleep 600" "$scratch/terminal" </dev/null >/dev/null &
terminal=$!
shell_said() { grep -q "^shell [0-9]" "$scratch/terminal"; }
within_a_minute shell_said || { cat "$scratch/terminal" >&2; fail "the start step did not finish"; }
murvel=$(sed -n 's/.* as process \([0-9]*\) .*/\1/p' "$scratch/terminal")
shell=$(sed -n 's/^shell \([0-9]*\).*/\1/p' "$scratch/terminal")
[ -n "$murvel" ] && alive "$murvel" || { cat "$scratch/terminal" >&2; fail "the start step names no running Murvel"; }
grep -q "writes its messages to $(cd "$build" && pwd)/murvel.log" "$scratch/terminal" || fail "the start step does not say where the log goes"
grep -q "Murvel is built: " "$scratch/terminal" || fail "the start step does not say where Murvel was built"

# The kernel sends a terminal's hang-up to the processes of its session only.
[ "$(ps -o sid= -p "$murvel")" != "$(ps -o sid= -p "$shell")" ] || fail "Murvel is in the terminal's session"
[ "$(ps -o tty= -p "$murvel" | tr -d ' ')" = "?" ] || fail "Murvel has the terminal as its controlling terminal"

# Closing the terminal window: the hang-up ends the shell in it.
kill -KILL "$terminal"
shell_gone() { ! alive "$shell"; }
within_a_minute shell_gone || fail "the terminal's shell outlived the hang-up"
alive "$murvel" || fail "Murvel ended with its terminal"

kill -TERM "$murvel"
murvel_gone() { ! alive "$murvel"; }
within_a_minute murvel_gone || fail "Murvel did not quit when asked"
murvel=""
echo "1 passed, 0 failed"
