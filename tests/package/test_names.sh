#!/bin/sh
# Every test's name reads as its case: no parameter dumped as raw bytes,
# nothing a person would not type on a ctest -R line; and a failing
# parameterised test names its case (a PrintTo for every parameter type).
set -eu
build=$1
names=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed"; exit 1; }
bad=$(printf '%s\n' "$names" | grep -E 'GetParam|[<>#]| ' || true)
[ -z "$bad" ] || { echo "unreadable test names:"; printf '%s\n' "$bad" | head -20; exit 1; }
long=$(printf '%s\n' "$names" | awk 'length($0) > 120' || true)
[ -z "$long" ] || { echo "test names over 120 characters:"; printf '%s\n' "$long" | head -20; exit 1; }

programs=$(ctest --test-dir "$build" --show-only=json-v1 | grep -o '"/[^"]*/tests/[A-Za-z0-9_]*_test"' | tr -d '"' | sort -u)
for program in $programs; do
    dumped=$("$program" --gtest_list_tests | grep 'byte object' | head -3 || true)
    [ -z "$dumped" ] || { echo "$program prints a parameter as bytes:"; printf '%s\n' "$dumped"; exit 1; }
done
echo "$(printf '%s\n' "$names" | wc -l) readable test names"
