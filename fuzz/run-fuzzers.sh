#!/usr/bin/env bash
# run-fuzzers.sh [BUILD_DIR]   (default build/fuzz)
# Runs each fuzzer of a fuzz build for FUZZ_SECONDS (default 60) at the same time, from the
# committed corpus plus what earlier runs found (kept under BUILD_DIR/fuzz/long), and prints
# the executions and the findings of each. Exits non-zero when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
fuzzers=(callSequenceFuzzer registryValuesFuzzer)

for fuzzer in "${fuzzers[@]}"; do
    work="$build/fuzz/long/$fuzzer"
    mkdir -p "$work/corpus" "$work/artifacts"
    rm -f "$work/artifacts/"*
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 -timeout=10 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" "fuzz/corpus/$fuzzer" > "$work/log.txt" 2>&1 &
done
status=0
wait || status=1

for fuzzer in "${fuzzers[@]}"; do
    work="$build/fuzz/long/$fuzzer"
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt")
    mapfile -t findings < <(find "$work/artifacts" -type f | sort)
    echo "== $fuzzer: ${executions:-?} executions in ${seconds} s (${rate:-?} per second)," \
        "corpus $(find "$work/corpus" -type f | wc -l) inputs, ${#findings[@]} findings"
    for finding in "${findings[@]}"; do
        echo "   $finding   (replay: $build/fuzz/$fuzzer $finding)"
        status=1
    done
    if [ ${#findings[@]} -gt 0 ] || [ -z "$executions" ]; then
        grep -E 'check failed|ERROR|SUMMARY|runtime error' "$work/log.txt" | head -20 || true
        echo "   log: $work/log.txt"
        status=1
    fi
done
exit $status
