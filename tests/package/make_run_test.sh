#!/bin/sh
# make run on a fresh build folder: it builds the programs and the data tool
# and none of the tests, makes the demo folder, starts zolt04 (which ends at
# once here, its keyboard input being empty), and prints no make noise.
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cd "$src"
# As typed at a shell, not as a part of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL
status=0
make run BUILD="$tmp/build" DEMO="$tmp/demo" JOBS=4 </dev/null >"$tmp/log" 2>&1 || status=$?
[ "$status" = 0 ] || { echo "make run exited with $status"; cat "$tmp/log"; exit 1; }
if grep -q "Entering directory\|Leaving directory" "$tmp/log"; then
    echo "directory noise:"; grep "directory" "$tmp/log" | head; exit 1
fi
grep -q "ZOLT 0.4 03/12/98" "$tmp/log" || { echo "zolt04 did not run:"; cat "$tmp/log"; exit 1; }
for f in bin/zolt04 bin/tabulo04 bin/trav0304 tools/zoltdata; do
    test -x "$tmp/build/$f" || { echo "missing $f"; exit 1; }
done
test -s "$tmp/demo/zolt/biblio.004" || { echo "no demo data"; exit 1; }
built_tests=$(find "$tmp/build/tests" -type f -name '*_test' 2>/dev/null | head -3)
[ -z "$built_tests" ] || { echo "make run built tests: $built_tests"; exit 1; }
echo "make run built what it runs"
