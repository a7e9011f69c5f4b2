#!/usr/bin/env bash
# Runs the README's install commands as written, from a clone whose build folder is this build, on a machine
# without sudo: for every user as root (into a scratch root) and in a scratch home folder. Then checks what
# the desktop finds each time: the program, a valid launcher and AppStream entry that point at it, and the
# icon in every size.
# Usage: check-install.sh BUILD_DIR BINDIR DATADIR APP_ID VERSION README
set -euo pipefail
build=$(cd "$1" && pwd) bindir=$2 datadir=$3 id=$4 version=$5 readme=$6
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The commands of the README's indented blocks.
readme_command() { sed -n "s/^    \($1\)$/\1/p" "$readme" | head -n 1; }
as_root=$(readme_command "su -c '.*cmake --install build.*'")
in_home=$(readme_command "cmake --install build --prefix .*")
[ -n "$as_root" ] || fail "the README has no install command for root without sudo"
[ -n "$in_home" ] || fail "the README has no install command for the home folder"

# Debian installed with a root password has no sudo.
mkdir "$scratch/bin" "$scratch/clone" "$scratch/home"
printf '#!/bin/sh\necho "sudo: command not found" >&2\nexit 127\n' >"$scratch/bin/sudo"
chmod +x "$scratch/bin/sudo"
export PATH=$scratch/bin:$PATH
ln -s "$build" "$scratch/clone/build"
cd "$scratch/clone"

check_installation() {
  local root=$1 bindir=$2 datadir=$3
  local program=$root$bindir/murvel launcher=$root$datadir/applications/$id.desktop
  local metainfo=$root$datadir/metainfo/$id.metainfo.xml icons=$root$datadir/icons/hicolor
  [ -x "$program" ] || fail "no program at $bindir/murvel"
  desktop-file-validate "$launcher" || fail "the launcher does not validate"
  appstreamcli validate --no-net "$metainfo" || fail "the AppStream entry does not validate"
  grep -qx "Exec=$bindir/murvel" "$launcher" || fail "the launcher does not start the installed program $bindir/murvel"
  grep -qx "Icon=$id" "$launcher" || fail "the launcher does not name the installed icon"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the AppStream entry names no launcher"

  [ -s "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
  local size png
  for size in 16 22 24 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/$id.png
    [ -s "$png" ] || fail "no ${size} px icon"
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$png")
    [ $(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0)) -eq "$size" ] && [ $(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0)) -eq "$size" ] \
      || fail "the ${size} px icon has another size"
  done
  [ "$("$program" --version)" = "Murvel $version" ] || fail "the installed program does not tell its version"
}

if [ "$(id -u)" -eq 0 ]; then
  DESTDIR=$scratch/root bash -c "$as_root" </dev/null >/dev/null || fail "as root: $as_root"
  check_installation "$scratch/root" "$bindir" "$datadir"
else
  echo "not root: the command for every user is left out"
fi
HOME=$scratch/home bash -c "$in_home" </dev/null >/dev/null || fail "in the home folder: $in_home"
check_installation "" "$scratch/home/.local/bin" "$scratch/home/.local/share"
echo "1 passed, 0 failed"
