#!/bin/sh
# Runs every benchmark of a build (default build-bench) and prints one table
# of figures with their goals. Usage: bench/run.sh [BUILD_DIR]
# The table is also kept in BUILD_DIR/bench/figures.txt.
set -u
build=${1:-build-bench}
figures="$build/bench/figures"
[ -d "$figures" ] || { echo "no benchmarks built in $build" >&2; exit 1; }
table="$build/bench/figures.txt"
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

if [ -x "$build/bench/bench_micro" ]; then
    echo "== micro-benchmarks"
    "$build/bench/bench_micro" --benchmark_min_time=0.2 2>&1
fi
for program in $(ls "$figures" | sort -V); do
    [ -x "$figures/$program" ] || continue
    echo "== $program"
    out=$(mktemp)
    "$figures/$program" > "$out"
    status=$?
    grep -v '^@@' "$out"
    grep '^@@' "$out" >> "$rows"
    if [ $status -ne 0 ]; then
        printf '@@\t%s\t%s\t(ended with status %s)\t\t-\n' "${program%%_*}" "$program" "$status" >> "$rows"
    fi
    rm -f "$out"
done

{
    echo
    echo "Figures ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, $(uname -r))"
    grep '^@@' "$rows" | awk -F '\t' '
        { for (i = 2; i <= 6; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
        END {
            head[2] = "#"; head[3] = "what"; head[4] = "figure"; head[5] = "goal"; head[6] = "goal met";
            for (i = 2; i <= 6; i++) if (length(head[i]) > width[i]) width[i] = length(head[i])
            line = ""; for (i = 2; i <= 6; i++) line = line sprintf("| %-*s ", width[i], head[i]); print line "|"
            line = ""; for (i = 2; i <= 6; i++) { d = ""; for (k = 0; k < width[i]; k++) d = d "-"; line = line "|-" d "-" } print line "|"
            for (r = 1; r <= NR; r++) { line = ""; for (i = 2; i <= 6; i++) line = line sprintf("| %-*s ", width[i], cell[r, i]); print line "|" }
        }'
} | tee "$table"
