#!/bin/sh
# The manual pages render without a warning from the formatter.
set -eu
src=$1
for page in "$src"/man/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:"; echo "$warnings"; exit 1
    fi
    LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" | grep -q "STATO DI USCITA" ||
        { echo "$page: no exit statuses section"; exit 1; }
done
