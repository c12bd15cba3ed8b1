#!/bin/sh
# Builds the Debian package, unpacks it into a scratch root and runs the
# export from there, unattended.
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/*.deb)
dpkg-deb -f "$deb" Package | grep -qx zolt
dpkg-deb -f "$deb" Version | grep -qx '0.4.0'
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libgcc-s1 libstdc++6; do
    echo "$depends" | grep -q "$lib" || { echo "Depends lacks $lib: $depends"; exit 1; }
done
dpkg-deb -f "$deb" Architecture | grep -qx "$(dpkg --print-architecture)"

dpkg-deb -x "$deb" "$tmp/root"
for f in usr/bin/zolt04 usr/bin/tabulo04 usr/bin/trav0304; do
    test -x "$tmp/root/$f" || { echo "missing $f"; exit 1; }
done
for m in zolt04 tabulo04 trav0304; do
    test -f "$tmp/root/usr/share/man/man1/$m.1.gz" || { echo "missing manual page $m"; exit 1; }
done

mkdir -p "$tmp/drive/zolt"
status=0
printf '1\rSI\r' | ZOLT_DRIVE="$tmp/drive" "$tmp/root/usr/bin/tabulo04" > "$tmp/log" || status=$?
[ "$status" = 0 ] || { echo "tabulo04 exited with $status"; cat "$tmp/log"; exit 1; }
grep -q 'Fine della conversione : programma terminato.' "$tmp/log"
# An empty book file exports as the one code-0 line: "0", 6 separators, NULs, CRLF.
[ "$(wc -c < "$tmp/drive/zolt/biblio.txt")" = 118 ]
[ "$(wc -c < "$tmp/drive/zolt/utenti.txt")" = 102 ]
echo "package installs and runs"
