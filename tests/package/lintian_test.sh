#!/bin/sh
# The Debian package passes lintian with no error and no warning, and its
# folders are 0755 and its files 0644 or 0755, whatever the umask of the
# one who builds it: the build of the tests packaged under umask 022, and a
# build of its own made and packaged under umask 002 (a user's default on
# many distributions).
set -eu
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed (make deps installs it)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")

check() {
    deb=$(ls "$1"/*.deb)
    status=0
    lintian --fail-on error,warning --info "$deb" >"$tmp/report" 2>"$tmp/err" || status=$?
    if [ "$status" != 0 ] || grep -q '^[EW]:' "$tmp/report"; then
        echo "$2: lintian exited with $status:"; cat "$tmp/report" "$tmp/err"; exit 1
    fi
    odd=$(dpkg-deb -c "$deb" | awk '$1 != "drwxr-xr-x" && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x"')
    [ -z "$odd" ] || { echo "$2: modes other than 0755 and 0644:"; echo "$odd"; exit 1; }
    odd=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '$1 != "-rw-r--r--" && $1 != "drwxr-xr-x"')
    [ -z "$odd" ] || { echo "$2: control files with odd modes:"; echo "$odd"; exit 1; }
}

(umask 022 && cd "$build" && cpack -G DEB -B "$tmp/pkg022" >/dev/null)
check "$tmp/pkg022" "umask 022"

(
    umask 002
    cmake -S "$src" -B "$tmp/build002" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$tmp/build002" -j 4 >/dev/null
    cd "$tmp/build002" && cpack -G DEB -B "$tmp/pkg002" >/dev/null
)
check "$tmp/pkg002" "umask 002"
echo "lintian: no error, no warning, under umask 022 and 002"
