#!/usr/bin/env bash
# run-coverage.sh [BUILD_DIR]   (default build/coverage)
# Configures and builds the coverage preset in BUILD_DIR, runs the native test suites and prints
# the line and branch coverage of the module's own sources, source/platform and source/user,
# followed by every line and branch there that no test reached.
#
# The preset instruments every translation unit alike (clang -fprofile-instr-generate with
# atomic counters, so that threads do not lose counts) and maps only the module's sources, which
# are compiled once into one library that every binary holding them links. Fails when the
# profiles do not merge cleanly, when llvm-cov finds counters that do not match a binary's map,
# or when an unreached line or branch is not explained in docs/coverage-exceptions.md.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/coverage}
profiles="$build/profiles"
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)
readelf=$(command -v llvm-readelf-14 || command -v readelf)
exceptions=docs/coverage-exceptions.md

fail() {
    echo "run-coverage.sh: $*" >&2
    exit 1
}

mkdir -p "$build"
cmake --preset coverage -B "$build" > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# Binaries of targets that no longer exist would otherwise be read below as if they were current.
ninja -C "$build" -t cleandead > /dev/null
# Keep going past a target that does not build, so that the module's suites still run; a test
# whose executable is missing then fails below.
cmake --build "$build" -- -k 0 || echo "run-coverage.sh: some targets did not build (see above)" >&2

rm -rf "$profiles"
mkdir -p "$profiles"
# %m keeps one profile per instrumented binary image, %p one per process.
LLVM_PROFILE_FILE="$PWD/$profiles/%p-%m.profraw" ctest --test-dir "$build" -j "$(nproc)" \
    --output-on-failure -L '^(unit|native|simulation)$'
# A program linked with the profile runtime but with nothing instrumented (the package test's C
# host) writes an empty file: it holds no counters.
find "$profiles" -name '*.profraw' -size 0 -delete
# Any message here (a function whose counters differ from another copy's, an unreadable profile)
# means counts were dropped.
"$profdata" merge -sparse --failure-mode=all -o "$build/coverage.profdata" "$profiles"/*.profraw \
    > "$build/merge.log" 2>&1 || { cat "$build/merge.log"; fail "llvm-profdata merge failed"; }
if [ -s "$build/merge.log" ]; then
    cat "$build/merge.log"
    fail "llvm-profdata merge reported the above: some counters were not merged"
fi

# Every binary of the build that holds the module's coverage map: the test executables linked
# with it, and the shared library (and its installed copy) that the load tests open.
objects=()
while IFS= read -r binary; do
    if "$readelf" -S -W "$binary" 2> /dev/null | grep -q '__llvm_covmap'; then
        objects+=(-object "$binary")
    fi
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' \) ! -name '*.sh' ! -name '*.o' \
             ! -path '*/CMakeFiles/*' ! -path "$profiles/*" | sort)
[ ${#objects[@]} -gt 0 ] || fail "no binary in $build holds a coverage map"
sources=(source/platform source/user)
covargs=(--instr-profile "$build/coverage.profdata" "${objects[@]:1}" "${sources[@]}")

echo
echo "== Coverage of source/platform and source/user"
"$cov" report --show-branch-summary --show-region-summary=false "${covargs[@]}" > "$build/report.txt" 2>&1
cat "$build/report.txt"
"$cov" export --format=text "${covargs[@]}" > "$build/coverage.json" 2> "$build/export.log"
"$cov" export --format=lcov "${covargs[@]}" > "$build/coverage.lcov" 2>> "$build/export.log"
if grep -q 'mismatched data' "$build/report.txt" "$build/export.log"; then
    # Name the functions: llvm-cov's debug dump says which record found no counters to match.
    for ((i = 1; i < ${#objects[@]}; i += 2)); do
        "$cov" report -dump --instr-profile "$build/coverage.profdata" "${objects[i]}" 2>&1 |
            sed -n "s|^hash-mismatch: No profile record found for '\(.*\)' with hash = \(.*\)|\1 (hash \2)|p" |
            while IFS= read -r function; do
                echo "run-coverage.sh: ${objects[i]}: $(c++filt "${function%% *}") ${function#* }" >&2
            done
    done
    fail "llvm-cov found functions whose counters do not match the coverage map of a binary (listed above;" \
        "hash 0 is the empty map of an inline function that a translation unit defines but never calls)"
fi

echo
echo "== Lines and branches no test reached (the reasons: $exceptions)"
python3 scripts/unreached.py "$build/coverage.json" "$build/coverage.lcov" "$PWD" "$exceptions"
