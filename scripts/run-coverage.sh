#!/usr/bin/env bash
# run-coverage.sh [BUILD_DIR]   (default build/coverage)
# Configures and builds the coverage preset (clang -fprofile-instr-generate -fcoverage-mapping)
# in BUILD_DIR, runs the native test suites and prints the line and branch coverage of the
# module's own sources, source/platform and source/user, followed by every line and branch
# there that no test reached.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/coverage}
profiles="$build/profiles"
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)

mkdir -p "$build"
cmake --preset coverage -B "$build" > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# Keep going past a target that does not build, so that the module's suites still run; a test
# whose executable is missing then fails below.
cmake --build "$build" -- -k 0 || echo "run-coverage.sh: some targets did not build (see above)" >&2

rm -rf "$profiles"
mkdir -p "$profiles"
# %m keeps one profile per instrumented binary image, %p one per process.
LLVM_PROFILE_FILE="$PWD/$profiles/%p-%m.profraw" ctest --test-dir "$build" -j "$(nproc)" \
    --output-on-failure -L '^(unit|native|simulation)$'
"$profdata" merge -sparse -o "$build/coverage.profdata" "$profiles"/*.profraw

# Every test executable and the shared library the load tests open.
objects=()
while IFS= read -r binary; do
    objects+=(-object "$binary")
done < <(find "$build/tests" "$build/source" -type f \( -perm -u+x -o -name '*.so' \) \
             ! -name '*.sh' ! -path '*/CMakeFiles/*' | sort)
sources=(source/platform source/user)

echo
echo "== Coverage of source/platform and source/user"
"$cov" report --show-branch-summary --show-region-summary=false --instr-profile "$build/coverage.profdata" \
    "${objects[@]:1}" "${sources[@]}"

"$cov" show --show-branches=count --instr-profile "$build/coverage.profdata" "${objects[@]:1}" "${sources[@]}" \
    > "$build/coverage.txt"
echo
echo "== Lines and branches no test reached (the reasons: docs/coverage-exceptions.md)"
python3 - "$build/coverage.txt" "$PWD/" <<'PY'
import re, sys
root = sys.argv[2]
name, gaps = None, []
for text in open(sys.argv[1], errors="replace"):
    text = text.rstrip("\n")
    if text.startswith(root) and text.endswith(":"):
        name = text[len(root):-1]
        continue
    line = re.match(r"\s*(\d+)\|\s*(\S*)\|", text)
    if line and line.group(2) == "0":
        gaps.append(f"{name}:{line.group(1)}: line not run")
    branch = re.search(r"Branch \((\d+):(\d+)\): \[True: ([^,]+), False: ([^\]]+)\]", text)
    if branch:
        where = f"{name}:{branch.group(1)}:{branch.group(2)}"
        if branch.group(3) == "0":
            gaps.append(f"{where}: branch never true")
        if branch.group(4) == "0":
            gaps.append(f"{where}: branch never false")
print("\n".join(gaps) if gaps else "none")
PY
