#!/bin/sh
# make run, make install and make package on a fresh build folder: they build the programs
# and the data tool and none of the tests, ask for none of the packages only
# the tests need, and print no make noise. make run makes the demo folder and
# starts zolt04 (which ends at once here, its keyboard input being empty).
# make install where it cannot write says so in one line before building.
set -eu
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"

cd "$src"
# As typed at a shell, not as a part of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL DESTDIR PREFIX
# The package installer, seen from outside: what each target asks for.
cat >"$tmp/deps.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >>"$tmp/asked"
exec "$src/tools/install-deps.sh" "\$@"
SCRIPT
chmod +x "$tmp/deps.sh"
test_packages=$(sed -n 's/^PKGS_TESTS *:= *//p' Makefile)
[ -n "$test_packages" ] || { echo "no PKGS_TESTS list in the Makefile"; exit 1; }

no_test_built() {
    built_tests=$(find "$tmp/build/tests" -type f -name '*_test' 2>/dev/null | head -3)
    [ -z "$built_tests" ] || { echo "$1 built tests: $built_tests"; exit 1; }
    : >>"$tmp/asked"
    for p in $test_packages; do
        ! grep -qx "$p" "$tmp/asked" || { echo "$1 asked for the test package $p"; exit 1; }
    done
}

status=0
make run BUILD="$tmp/build" DEMO="$tmp/demo" JOBS=4 INSTALL_DEPS="$tmp/deps.sh" </dev/null >"$tmp/log" 2>&1 || status=$?
[ "$status" = 0 ] || { echo "make run exited with $status"; cat "$tmp/log"; exit 1; }
if grep -q "Entering directory\|Leaving directory" "$tmp/log"; then
    echo "directory noise:"; grep "directory" "$tmp/log" | head; exit 1
fi
grep -q "ZOLT 0.4 03/12/98" "$tmp/log" || { echo "zolt04 did not run:"; cat "$tmp/log"; exit 1; }
for f in bin/zolt04 bin/tabulo04 bin/trav0304 tools/zoltdata; do
    test -x "$tmp/build/$f" || { echo "missing $f"; exit 1; }
done
test -s "$tmp/demo/zolt/biblio.004" || { echo "no demo data"; exit 1; }
no_test_built "make run"

# Into a folder it can write: the programs, nothing of the tests.
status=0
make install BUILD="$tmp/build" DESTDIR="$tmp/root" PREFIX=/opt/zolt JOBS=4 INSTALL_DEPS="$tmp/deps.sh" \
    </dev/null >"$tmp/log" 2>&1 || status=$?
[ "$status" = 0 ] || { echo "make install exited with $status"; cat "$tmp/log"; exit 1; }
test -x "$tmp/root/opt/zolt/bin/zolt04" || { echo "make install installed no zolt04"; cat "$tmp/log"; exit 1; }
no_test_built "make install"

# make package: one package in the build folder, an older one taken away,
# so that apt install ./build/zolt_*.deb names the new one alone.
touch "$tmp/build/zolt_0.4.0+git1_amd64.deb"
status=0
make package BUILD="$tmp/build" JOBS=4 INSTALL_DEPS="$tmp/deps.sh" </dev/null >"$tmp/log" 2>&1 || status=$?
[ "$status" = 0 ] || { echo "make package exited with $status"; cat "$tmp/log"; exit 1; }
debs=$(cd "$tmp/build" && ls zolt_*.deb)
[ "$(echo "$debs" | wc -l)" = 1 ] && [ "$debs" != "zolt_0.4.0+git1_amd64.deb" ] ||
    { echo "make package left: $debs"; exit 1; }
no_test_built "make package"

# Where it cannot write: one line, and nothing built or asked for.
rm -f "$tmp/asked"
status=0
setpriv --reuid=65534 --regid=65534 --clear-groups \
    make install BUILD="$tmp/refused" PREFIX=/usr/local INSTALL_DEPS="$tmp/deps.sh" \
    </dev/null >"$tmp/log" 2>&1 || status=$?
[ "$status" != 0 ] || { echo "make install as nobody into /usr/local succeeded"; exit 1; }
[ "$(wc -l <"$tmp/log")" = 1 ] && grep -q "make install: /usr/local cannot be written by nobody" "$tmp/log" ||
    { echo "make install's refusal is not one clear line:"; cat "$tmp/log"; exit 1; }
[ ! -e "$tmp/refused" ] && [ ! -e "$tmp/asked" ] || { echo "make install built or installed before refusing"; exit 1; }
echo "make run, make install and make package built what they ship"
