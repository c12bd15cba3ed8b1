#!/bin/sh
# make install's step: the three programs and their manual pages under
# DESTDIR/PREFIX, and the installed export runs from there.
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/zolt >/dev/null
for f in bin/zolt04 bin/tabulo04 bin/trav0304 bin/copia04; do
    test -x "$tmp/root/opt/zolt/$f" || { echo "missing $f"; exit 1; }
done
for m in zolt04 tabulo04 trav0304 copia04; do
    test -f "$tmp/root/opt/zolt/share/man/man1/$m.1.gz" || { echo "missing manual page $m"; exit 1; }
done
# The installed, compressed pages read as the sources do.
if command -v man >/dev/null; then
    for m in zolt04 tabulo04 trav0304 copia04; do
        LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$tmp/root/opt/zolt/share/man/man1/$m.1.gz" |
            grep -q "STATO DI USCITA" || { echo "manual page $m unreadable"; exit 1; }
    done
fi
# Nothing outside DESTDIR/PREFIX.
extra=$(cd "$tmp/root" && find . -type f ! -path './opt/zolt/*')
[ -z "$extra" ] || { echo "installed outside the prefix: $extra"; exit 1; }

mkdir -p "$tmp/drive/zolt"
printf '1\rSI\r' | ZOLT_DRIVE="$tmp/drive" "$tmp/root/opt/zolt/bin/tabulo04" > "$tmp/log" ||
    { echo "tabulo04 failed"; cat "$tmp/log"; exit 1; }
grep -q 'Fine della conversione : programma terminato.' "$tmp/log"
echo "installs under DESTDIR and PREFIX"
