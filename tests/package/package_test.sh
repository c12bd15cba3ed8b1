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
# The version grows with every commit: the release, "+git", the commit count.
version=$(dpkg-deb -f "$deb" Version)
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
# (A source tree without git history makes the release alone, 0.4.0.)
if count=$(git -c safe.directory='*' -C "$src" rev-list --count HEAD 2>/dev/null); then
    [ "$version" = "0.4.0+git$count" ] || { echo "version $version, not 0.4.0+git$count"; exit 1; }
    dpkg --compare-versions "$version" gt 0.4.0 || { echo "version $version does not upgrade 0.4.0"; exit 1; }
fi
# The changelog's newest entry is this version's.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zolt/changelog.gz | gzip -dc | head -1 |
    grep -qF "zolt ($version) unstable" || { echo "the changelog's first entry is not $version"; exit 1; }
# Without git history the release alone, which any build from git supersedes;
# a version given when packaging wins.
for case in "GIT_DIR=/nonexistent:0.4.0" "ZOLT_PACKAGE_VERSION=0.4.0+local1:0.4.0+local1"; do
    setting=${case%:*}
    expected=${case##*:}
    rm -rf "$tmp/other"
    (cd "$build" && env "$setting" cpack -G DEB -B "$tmp/other" >/dev/null)
    got=$(dpkg-deb -f "$tmp"/other/*.deb Version)
    [ "$got" = "$expected" ] || { echo "with $setting: version $got, not $expected"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libgcc-s1 libstdc++6 libxlsxwriter4; do
    echo "$depends" | grep -q "$lib" || { echo "Depends lacks $lib: $depends"; exit 1; }
done
dpkg-deb -f "$deb" Architecture | grep -qx "$(dpkg --print-architecture)"

dpkg-deb -x "$deb" "$tmp/root"
for f in usr/bin/zolt04 usr/bin/tabulo04 usr/bin/trav0304 usr/bin/copia04; do
    test -x "$tmp/root/$f" || { echo "missing $f"; exit 1; }
done
for m in zolt04 tabulo04 trav0304 copia04; do
    test -f "$tmp/root/usr/share/man/man1/$m.1.gz" || { echo "missing manual page $m"; exit 1; }
done
for d in README.md.gz changelog.gz copyright; do
    test -f "$tmp/root/usr/share/doc/zolt/$d" || { echo "missing /usr/share/doc/zolt/$d"; exit 1; }
done
for section in "## Upgrading" "## Removing"; do
    gzip -dc "$tmp/root/usr/share/doc/zolt/README.md.gz" | grep -qx "$section" ||
        { echo "the README lacks $section"; exit 1; }
done

mkdir -p "$tmp/drive/zolt"
status=0
printf '1\rSI\r' | ZOLT_DRIVE="$tmp/drive" "$tmp/root/usr/bin/tabulo04" > "$tmp/log" || status=$?
[ "$status" = 0 ] || { echo "tabulo04 exited with $status"; cat "$tmp/log"; exit 1; }
grep -q 'Fine della conversione : programma terminato.' "$tmp/log"
# An empty book file exports as the one code-0 line: "0", 6 separators, NULs, CRLF.
[ "$(wc -c < "$tmp/drive/zolt/biblio.txt")" = 118 ]
[ "$(wc -c < "$tmp/drive/zolt/utenti.txt")" = 102 ]
# The workbook, from the library the package depends on.
ZOLT_DRIVE="$tmp/drive" "$tmp/root/usr/bin/tabulo04" --xlsx ||
    { echo "tabulo04 --xlsx exited with $?"; exit 1; }
[ "$(head -c 2 "$tmp/drive/zolt/archivio.xlsx")" = PK ] || { echo "archivio.xlsx is no zip"; exit 1; }
echo "package installs and runs"
