#!/bin/sh
# A bounded run of every fuzz target (about 30 seconds each): a fixed seed,
# stopped at 30 s or at the number of inputs given, starting from the target's
# corpus in tests/fuzz/corpus/NAME, which holds the seeds and every input
# that once found a fault. New inputs go to a scratch folder, never into
# the corpus. For a long hunt run a target by hand, e.g.
#   build-fuzz/fuzz/keys_fuzz -max_total_time=600 /tmp/keys tests/fuzz/corpus/keys
set -eu
cd "$(dirname "$0")/../.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! make fuzz >"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log" >&2
    exit 1
fi
status=0
# target  inputs  longest input
while read -r target runs maxlen; do
    mkdir -p "$scratch/$target"
    if build-fuzz/fuzz/"${target}_fuzz" -seed=1 -runs="$runs" -max_len="$maxlen" -max_total_time=30 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$scratch/$target" "tests/fuzz/corpus/$target" >"$scratch/$target.log" 2>&1; then
        echo "fuzz $target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$target.log" | grep -o '[0-9]*$') inputs, no fault"
    else
        echo "fuzz $target: FAULT" >&2
        tail -n 40 "$scratch/$target.log" >&2
        status=1
    fi
done <<TARGETS
keys 5000000 1024
line_editor 5000000 600
numbers 5000000 256
format_number 5000000 4
record_display 50000 400
key_queue 2000000 512
TARGETS
exit $status
