#!/usr/bin/env bash
# Runs a command inside a private desktop for integration tests: Xvfb, openbox, a D-Bus session with the
# AT-SPI bus, and a PulseAudio daemon whose default source is a pipe the tests feed with speech.
# Everything started here is stopped on exit; every start-up wait is bounded.
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

ENV_DIR=$(mktemp -d /tmp/murvel-test-env.XXXXXX)
PIDS=()

cleanup() {
  for ((i=${#PIDS[@]}-1; i>=0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$ENV_DIR"
}
trap cleanup EXIT

# wait_for SECONDS DESCRIPTION COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local limit=$1 what=$2; shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then echo "test environment: $what did not start within ${limit}s" >&2; exit 1; fi
    sleep 0.1
  done
}

export XDG_RUNTIME_DIR=$ENV_DIR/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export HOME=$ENV_DIR/home XDG_CONFIG_HOME=$ENV_DIR/home/.config XDG_DATA_HOME=$ENV_DIR/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# X server on a display it picks itself, so that test desktops started together never share one, of the
# size MURVEL_TEST_SCREEN asks for (WIDTHxHEIGHT).
screen=${MURVEL_TEST_SCREEN:-1280x800}
[[ $screen =~ ^[0-9]+x[0-9]+$ ]] || { echo "test environment: MURVEL_TEST_SCREEN must read WIDTHxHEIGHT" >&2; exit 2; }
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset +extension XTEST +extension XInputExtension \
  3>"$ENV_DIR/display" >"$ENV_DIR/xvfb.log" 2>&1 &
PIDS+=($!)
# Xvfb writes its display number once it accepts connections.
wait_for 60 "Xvfb" grep -q '^[0-9]' "$ENV_DIR/display"
export DISPLAY=":$(head -n 1 "$ENV_DIR/display")"
wait_for 60 "Xvfb" xdpyinfo

# D-Bus session with the accessibility bus.
eval "$(dbus-launch --sh-syntax)"
PIDS+=("$DBUS_SESSION_BUS_PID")
export DBUS_SESSION_BUS_ADDRESS
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$ENV_DIR/atspi.log" 2>&1 &
PIDS+=($!)
wait_for 60 "the AT-SPI bus" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
dbus-send --session --type=method_call --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true
# Desktops publish the bus on the root window too; Qt 5 applications look for it only there.
atspi_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  | tr -d ' ')
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$atspi_address"

openbox --sm-disable >"$ENV_DIR/openbox.log" 2>&1 &
PIDS+=($!)
wait_for 60 "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

# Sound server with a microphone the tests control.
export MURVEL_TEST_MIC_FIFO=$ENV_DIR/mic.fifo
# module-pipe-source makes the FIFO itself.
cat >"$ENV_DIR/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$ENV_DIR/pulse.socket
load-module module-null-sink sink_name=murvel_test_speaker
load-module module-pipe-source source_name=murvel_test_mic file=$MURVEL_TEST_MIC_FIFO format=float32le rate=48000 channels=2
set-default-sink murvel_test_speaker
set-default-source murvel_test_mic
PA
export PULSE_SERVER=unix:$ENV_DIR/pulse.socket
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n --use-pid-file=no --system=false \
  -F "$ENV_DIR/pulse.pa" >"$ENV_DIR/pulse.log" 2>&1 &
PIDS+=($!)
wait_for 60 "PulseAudio" sh -c "pactl info | grep -q 'Default Source: murvel_test_mic'"
[ -p "$MURVEL_TEST_MIC_FIFO" ] || { echo "test environment: no microphone pipe" >&2; exit 1; }

export MURVEL_TEST_ENV=1
set +e
"$@"
status=$?
set -e
if [ $status -ne 0 ] && [ -n "${MURVEL_TEST_ENV_LOGS:-}" ]; then tail -n 20 "$ENV_DIR"/*.log >&2; fi
exit $status
