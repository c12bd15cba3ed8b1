#!/bin/sh
# The programs carry the distribution's hardening, as readelf sees it:
# position-independent, full RELRO (a GNU_RELRO segment and immediate
# binding), the stack protector and _FORTIFY_SOURCE (their checking
# functions among the imports).
set -eu
build=$1
command -v readelf >/dev/null || { echo "readelf is not installed (binutils comes with g++)"; exit 1; }
programs=$(ls "$build"/bin/*)
[ -n "$programs" ] || { echo "no programs in $build/bin"; exit 1; }
for p in $programs; do
    name=${p##*/}
    readelf -hW "$p" | grep -q 'Type: *DYN' || { echo "$name is not position-independent"; exit 1; }
    readelf -dW "$p" | grep -q 'FLAGS_1.*PIE' || { echo "$name lacks the PIE flag"; exit 1; }
    readelf -lW "$p" | grep -q GNU_RELRO || { echo "$name has no RELRO segment"; exit 1; }
    readelf -dW "$p" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || { echo "$name binds lazily (no BIND_NOW)"; exit 1; }
    imports=$(readelf --dyn-syms -W "$p")
    echo "$imports" | grep -q '__stack_chk_fail' || { echo "$name has no stack protector"; exit 1; }
    echo "$imports" | grep -Eq '__[a-z0-9_]+_chk' || { echo "$name is not fortified"; exit 1; }
done
echo "hardened: $(echo $programs | wc -w) programs"
