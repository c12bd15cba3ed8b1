#!/bin/sh
# The manual pages render without a warning from the formatter, with their
# exit statuses, bugs and authors, and no word broken at a line's end: the
# hyphenation patterns are English, and they split file names and Italian
# words (bib-lio.dat).
set -eu
src=$1
for page in "$src"/man/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:"; echo "$warnings"; exit 1
    fi
    for section in "STATO DI USCITA" "BUG" "AUTORI"; do
        LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" | grep -qx "$section" ||
            { echo "$page: no section $section"; exit 1; }
    done
    for width in 80 60 45; do
        broken=$(LC_ALL=C.UTF-8 MANWIDTH=$width man -E UTF-8 -l "$page" 2>/dev/null | grep '‐$' || true)
        if [ -n "$broken" ]; then
            echo "$page at $width columns: words hyphenated:"; echo "$broken"; exit 1
        fi
    done
done
