#!/bin/bash
# Puts the pictures of the book and borrower screens, taken from a real run of
# zolt04, into README.md between their <!-- screen:NAME --> markers.
#   tools/readme-screens.sh [--check] [BUILD]
# --check changes nothing and fails when the README's pictures are not those
# of the program as built.
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
readme="$root/README.md"

screens="$(mktemp)"
updated="$(mktemp)"
trap 'rm -f "$screens" "$updated"' EXIT
"$build/tools/readme_screens" "$build/tools/zoltdata" >"$screens"

# Every block of the README whose marker the run printed is replaced by the
# run's block; the rest of the README stays as it is.
awk -v screens="$screens" '
    BEGIN {
        while ((getline line < screens) > 0) {
            if (line ~ /^<!-- screen:/) { name = line; block[name] = line "\n"; continue }
            block[name] = block[name] line "\n"
        }
    }
    /^<!-- screen:/ { if ($0 in block) { printf "%s", block[$0]; skip = 1; next } }
    skip && /^<!-- \/screen -->/ { skip = 0; next }
    !skip { print }
' "$readme" >"$updated"

if [ $check = 1 ]; then
    if ! diff -u "$readme" "$updated"; then
        echo "README.md: the screen pictures are out of date; run tools/readme-screens.sh" >&2
        exit 1
    fi
else
    cp "$updated" "$readme"
fi
