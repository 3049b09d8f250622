#!/usr/bin/env bash
# run-fuzzers.sh [BUILD_DIR]   (default build/fuzz)
# Runs each fuzzer of a fuzz build (the list the build wrote to BUILD_DIR/fuzz/fuzzers.txt) for
# FUZZ_SECONDS (default 60) at the same time, from the committed corpus plus what earlier runs
# found (kept under BUILD_DIR/fuzz/long), and prints for each its executions, executions per
# second, edges reached (libFuzzer's cov:) and findings. Exits non-zero when a fuzzer found
# something, exited with a failure or printed no final statistics.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
mapfile -t fuzzers < "$build/fuzz/fuzzers.txt"

declare -A pids
for fuzzer in "${fuzzers[@]}"; do
    work="$build/fuzz/long/$fuzzer"
    mkdir -p "$work/corpus" "$work/artifacts"
    rm -f "$work/artifacts/"*
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 -timeout=10 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" "fuzz/corpus/$fuzzer" > "$work/log.txt" 2>&1 &
    pids[$fuzzer]=$!
done

status=0
for fuzzer in "${fuzzers[@]}"; do
    work="$build/fuzz/long/$fuzzer"
    exit_code=0
    wait "${pids[$fuzzer]}" || exit_code=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt")
    # A fuzzer that failed early printed no progress line: no edges then, and no stop here.
    edges=$( (grep -o 'cov: [0-9]*' "$work/log.txt" || true) | tail -n 1 | cut -d ' ' -f 2)
    mapfile -t findings < <(find "$work/artifacts" -type f | sort)
    echo "== $fuzzer: ${executions:-?} executions in ${seconds} s, ${rate:-?} per second, ${edges:-?} edges," \
        "corpus $(find "$work/corpus" -type f | wc -l) inputs, ${#findings[@]} findings"
    for finding in "${findings[@]}"; do
        echo "   $finding   (replay: $build/fuzz/$fuzzer $finding)"
    done
    if [ "$exit_code" -ne 0 ] || [ ${#findings[@]} -gt 0 ] || [ -z "$executions" ]; then
        echo "   failed: exit status $exit_code"
        grep -E 'check failed|ERROR|SUMMARY|runtime error' "$work/log.txt" | head -20 || true
        echo "   log: $work/log.txt"
        status=1
    fi
done
exit $status
