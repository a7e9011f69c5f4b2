#!/usr/bin/env bash
# Starts the Murvel built in BUILD_DIR in the background, so that it outlives the terminal it was started from.
# Usage: start.sh BUILD_DIR [MURVEL_OPTIONS...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
program=$build/src/murvel
log=$build/murvel.log

# A session of its own has no controlling terminal: closing this one sends it no hang-up.
logged=$(stat -c %s "$log" 2>/dev/null || echo 0)
setsid "$program" "$@" </dev/null >>"$log" 2>&1 &
pid=$!
# A program that ends at once (no X display, a mistaken option, --help, another copy running) says why here,
# not only in the log.
for _ in $(seq 30); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
  status=0
  wait "$pid" || status=$?
  said=$(tail -c +"$((logged + 1))" "$log")
  if [ "$status" -eq 0 ] && [ -z "$said" ]; then
    echo "Murvel was already running: its window is shown again."
  elif [ "$status" -eq 0 ]; then
    echo "$said"
  else
    echo "$said" | tail -n 20 >&2
  fi
  exit "$status"
fi
cat <<TEXT

Murvel is built: $program
It runs in the background as process $pid and writes its messages to $log.
It keeps running in the system tray after its window or this terminal is closed; quit it with "Quit Murvel"
in the tray menu or the window's menu (Ctrl+Q), or with: kill $pid
To add it to the desktop's application menu, install it (see "Set-up" in README.md).

TEXT
