#!/bin/sh
# The Debian package passes lintian with no error and no warning.
set -eu
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed (make deps installs it)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/*.deb)
status=0
lintian --fail-on error,warning --info "$deb" >"$tmp/report" 2>"$tmp/err" || status=$?
if [ "$status" != 0 ] || grep -q '^[EW]:' "$tmp/report"; then
    echo "lintian exited with $status:"; cat "$tmp/report" "$tmp/err"; exit 1
fi
echo "lintian: no error, no warning"
