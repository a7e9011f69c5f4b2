#!/usr/bin/env bash
# Installs the build into a scratch root and checks what the desktop finds there: the program, a valid
# launcher and AppStream entry that point at it, and the icon in every size.
# Usage: check-install.sh BUILD_DIR BINDIR DATADIR APP_ID VERSION
set -euo pipefail
build=$1 bindir=$2 datadir=$3 id=$4 version=$5
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" >/dev/null
program=$root$bindir/murvel
launcher=$root$datadir/applications/$id.desktop
metainfo=$root$datadir/metainfo/$id.metainfo.xml
icons=$root$datadir/icons/hicolor

[ -x "$program" ] || fail "no program at $bindir/murvel"
desktop-file-validate "$launcher" || fail "the launcher does not validate"
appstreamcli validate --no-net "$metainfo" || fail "the AppStream entry does not validate"
grep -qx "Exec=$bindir/murvel" "$launcher" || fail "the launcher does not start the installed program"
grep -qx "Icon=$id" "$launcher" || fail "the launcher does not name the installed icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the AppStream entry names no launcher"

[ -s "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$id.png
  [ -s "$png" ] || fail "no ${size} px icon"
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$png")
  [ $(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0)) -eq "$size" ] && [ $(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0)) -eq "$size" ] \
    || fail "the ${size} px icon has another size"
done

[ "$("$program" --version)" = "Murvel $version" ] || fail "the installed program does not tell its version"
echo "1 passed, 0 failed"
