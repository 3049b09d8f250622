#!/usr/bin/env bash
# Builds the two bench presets, runs the native benchmarks on the stand-in, counts the
# instructions of an open natively under callgrind, runs the timing program against the real DLL
# under Wine, writes build/bench/report/report.md with its plot and prints the open-and-close
# tables. BENCH_QUICK=1 runs everything briefly (a smoke run; the timings are then rough).
set -euo pipefail
cd "$(dirname "$0")/.."

report=build/bench/report
quick=${BENCH_QUICK:-0}

cmake --preset bench >/dev/null
cmake --build --preset bench --target vopxilur_bench vopxilur_open_instructions
cmake --preset bench-windows >/dev/null
cmake --build --preset bench-windows --target vopxilur_wine_timing

mkdir -p "$report"
if [ "$quick" = 1 ]; then
    native_args=(--benchmark_repetitions=3 --benchmark_min_time=0.02)
    wine_args=(--quick)
else
    native_args=(--benchmark_repetitions=9 --benchmark_min_time=0.2)
    wine_args=()
fi

echo "bench: native benchmarks on the stand-in"
# Repetitions of all benchmarks run interleaved in random order, so that the module and the bare
# walk share whatever the machine does meanwhile.
build/bench/bench/vopxilur_bench "${native_args[@]}" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$report/native.json" --benchmark_out_format=json --benchmark_display_aggregates_only=true

echo "bench: instructions of an open under callgrind"
python3 bench/count-instructions.py --program build/bench/bench/vopxilur_open_instructions \
    --out "$report/instructions.json" >/dev/null

echo "bench: timing program under Wine"
VOPXILUR_MODULE="Z:$PWD/build/bench-windows/source/vopxilur.dll" \
    cmake/run-with-wine.sh "$PWD/build/bench-windows/wineprefix" build/bench-windows/bench/vopxilur_wine_timing.exe \
    "${wine_args[@]}" >"$report/wine.json"

python3 bench/report.py --native "$report/native.json" --wine "$report/wine.json" \
    --instructions "$report/instructions.json" --out "$report"
echo "bench: report in $report/report.md"
