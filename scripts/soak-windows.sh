#!/usr/bin/env bash
# make soak-windows: the Windows tests of both Windows presets (windows, and windows-release
# with its image, package and release tests) run again and again while busy loops load every
# core, to show that none of them fails by chance (timing, load, order). Not part of make test.
# Usage: soak-windows.sh [ROUNDS] [BUSY_LOOPS] [MINUTES]
#   ROUNDS      runs of each preset's tests (default 5)
#   BUSY_LOOPS  processes that spin for as long as the soak runs (default: the number of cores)
#   MINUTES     no round starts after this (default 120)
# ctest runs with JOBS jobs (-j, default 4). Prints, per preset, the runs and the failed runs,
# and per test how often it failed; each failed run's log is kept in build/soak. Exit status 1
# when any test failed.
set -euo pipefail
rounds=${1:-5}
busy=${2:-$(nproc)}
minutes=${3:-120}
jobs=${JOBS:-4}
root=$(cd -P "$(dirname "$0")/.." && pwd)
cd "$root"
presets=(windows windows-release)
log=build/soak
rm -rf "$log"
mkdir -p "$log"

for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" >/dev/null
done

loops=()
stop_loops() {
    if [ ${#loops[@]} -gt 0 ]; then
        kill "${loops[@]}" 2>/dev/null || true
        wait "${loops[@]}" 2>/dev/null || true
    fi
}
trap stop_loops EXIT
for _ in $(seq "$busy"); do
    (while :; do :; done) &
    loops+=("$!")
done

declare -A runs failed_runs failures
deadline=$(($(date +%s) + minutes * 60))
round=0
while [ "$round" -lt "$rounds" ] && [ "$(date +%s)" -lt "$deadline" ]; do
    round=$((round + 1))
    for preset in "${presets[@]}"; do
        output="$log/$preset-$round.log"
        status=0
        ctest --preset "$preset" -j "$jobs" >"$output" 2>&1 || status=$?
        runs[$preset]=$((${runs[$preset]:-0} + 1))
        load=$(cut -d' ' -f1 /proc/loadavg)
        if [ "$status" -eq 0 ]; then
            rm -f "$output"
            echo "soak: round $round, $preset: passed (load $load)"
            continue
        fi
        failed_runs[$preset]=$((${failed_runs[$preset]:-0} + 1))
        mapfile -t tests < <(sed -n 's/^[0-9]*://p' "build/$preset/Testing/Temporary/LastTestsFailed.log" 2>/dev/null)
        for test in "${tests[@]}"; do
            failures["$preset/$test"]=$((${failures["$preset/$test"]:-0} + 1))
        done
        echo "soak: round $round, $preset: FAILED (load $load): ${tests[*]:-ctest itself ($status)}; see $output"
    done
done

echo "soak: $round rounds with $busy busy loops, ctest -j $jobs"
for preset in "${presets[@]}"; do
    echo "  $preset: ${runs[$preset]:-0} runs, ${failed_runs[$preset]:-0} failed"
done
for key in "${!failures[@]}"; do
    echo "  $key failed ${failures[$key]} times"
done | sort
for preset in "${presets[@]}"; do
    if [ "${failed_runs[$preset]:-0}" -ne 0 ]; then
        exit 1
    fi
done
