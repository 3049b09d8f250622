#!/usr/bin/env bash
# run-smoke.sh FUZZER WORK_DIR SEED_DIR RUNS
# A bounded, reproducible fuzzing run: a fixed seed, RUNS executions, new inputs and any crash
# written under WORK_DIR (emptied first), the committed seeds only read.
set -euo pipefail
fuzzer=$1 work=$2 seeds=$3 runs=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -seed=1 -runs="$runs" -max_len=512 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
