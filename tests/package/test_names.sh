#!/bin/sh
# Every test's name reads as its case: no parameter dumped as raw bytes,
# nothing a person would not type on a ctest -R line.
set -eu
build=$1
names=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed"; exit 1; }
bad=$(printf '%s\n' "$names" | grep -E 'GetParam|[<>#]| ' || true)
[ -z "$bad" ] || { echo "unreadable test names:"; printf '%s\n' "$bad" | head -20; exit 1; }
long=$(printf '%s\n' "$names" | awk 'length($0) > 120' || true)
[ -z "$long" ] || { echo "test names over 120 characters:"; printf '%s\n' "$long" | head -20; exit 1; }
echo "$(printf '%s\n' "$names" | wc -l) readable test names"
