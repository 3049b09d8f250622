#!/usr/bin/env bash
# run-fuzzers.sh [--smoke RUNS] [BUILD_DIR [FUZZER...]]   (default build/fuzz, every fuzzer)
# Runs fuzzers of a fuzz build (those named, or the list the build wrote to
# BUILD_DIR/fuzz/fuzzers.txt) at the same time, with the same limits in either setting:
#   campaign (make fuzz): each for FUZZ_SECONDS (default 60), from the committed corpus plus what
#     earlier campaigns found, kept under BUILD_DIR/fuzz/long/<fuzzer>;
#   --smoke RUNS (make test, one test per fuzzer): RUNS executions from a fixed seed, in a folder
#     emptied first (BUILD_DIR/fuzz/smoke/<fuzzer>), so that the same build runs the same inputs.
# The committed corpus is only read. For each fuzzer it prints executions, executions per second,
# edges reached (libFuzzer's cov:), corpus size and findings, and exits non-zero when a fuzzer
# found something, exited with a failure or printed no final statistics.
set -euo pipefail
cd "$(dirname "$0")/.."
smoke_runs=
if [ "${1:-}" = "--smoke" ]; then
    [ $# -ge 2 ] || { echo "usage: run-fuzzers.sh [--smoke RUNS] [BUILD_DIR [FUZZER...]]" >&2; exit 2; }
    smoke_runs=$2
    shift 2
fi
build=${1:-build/fuzz}
[ $# -gt 0 ] && shift
if [ $# -gt 0 ]; then
    fuzzers=("$@")
else
    mapfile -t fuzzers <"$build/fuzz/fuzzers.txt"
fi

limits=(-max_len=1024 -timeout=10 -print_final_stats=1)
if [ -n "$smoke_runs" ]; then
    setting=(-seed=1 -runs="$smoke_runs")
    folder=smoke
    budget="of $smoke_runs"
else
    seconds=${FUZZ_SECONDS:-60}
    setting=(-max_total_time="$seconds")
    folder=long
    budget="in $seconds s"
fi

declare -A pids
for fuzzer in "${fuzzers[@]}"; do
    work="$build/fuzz/$folder/$fuzzer"
    if [ -n "$smoke_runs" ]; then
        rm -rf "$work"
    fi
    mkdir -p "$work/corpus" "$work/artifacts"
    rm -f "$work/artifacts/"*
    "$build/fuzz/$fuzzer" "${setting[@]}" "${limits[@]}" -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "fuzz/corpus/$fuzzer" >"$work/log.txt" 2>&1 &
    pids[$fuzzer]=$!
done

status=0
for fuzzer in "${fuzzers[@]}"; do
    work="$build/fuzz/$folder/$fuzzer"
    exit_code=0
    wait "${pids[$fuzzer]}" || exit_code=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt")
    # A fuzzer that failed early printed no progress line: no edges then, and no stop here.
    edges=$( (grep -o 'cov: [0-9]*' "$work/log.txt" || true) | tail -n 1 | cut -d ' ' -f 2)
    mapfile -t findings < <(find "$work/artifacts" -type f | sort)
    echo "== $fuzzer: ${executions:-?} executions $budget, ${rate:-?} per second, ${edges:-?} edges," \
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
