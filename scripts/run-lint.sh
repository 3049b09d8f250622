#!/usr/bin/env bash
# Style and static checks over the project's own C and C++ files.
#   run-lint.sh BUILD_DIR...   check formatting and the direction of includes
#                              (check-includes.py), then clang-tidy and cppcheck on every C and
#                              C++ file of the project that the configured builds compile (their
#                              compile_commands.json; nothing needs to be built)
#   run-lint.sh --fix-format   rewrite every file in the project's format
# The first build directory that compiles a file gives its flags; `make lint` passes the lint
# preset's (every native target: module, simulation, toolkit, tools, tests, fuzzers,
# benchmarks) and then the Windows preset's (what only Windows compiles).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mapfile -t format_files < <(git ls-files --cached --others --exclude-standard \
    -- '*.h' '*.hpp' '*.c' '*.cpp' | grep -v '^build/' | while read -r f; do [ -f "$f" ] && echo "$f"; done)

if [ "${1:-}" = "--fix-format" ]; then
    clang-format -i "${format_files[@]}"
    exit 0
fi

[ $# -ge 1 ] || { echo "usage: run-lint.sh BUILD_DIR... | --fix-format" >&2; exit 2; }
status=0

echo "== clang-format (${#format_files[@]} files)"
if ! clang-format --dry-run -Werror "${format_files[@]}"; then
    echo "Formatting differs: run 'make format'." >&2
    status=1
fi

# Every #include runs the way the table of docs/HACKING.md ("Calls go one way") allows.
echo "== include directions"
if ! python3 scripts/check-includes.py; then
    status=1
fi

# Each project file that a build compiles, once, with the build directory that gives its flags.
mapfile -t analysed < <(python3 - "$root" "$@" <<'PY'
import json, os, sys
root = sys.argv[1]
seen = {}
for build in sys.argv[2:]:
    database = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database):
        sys.exit(f"run-lint.sh: {database} is missing: configure the build first")
    for entry in json.load(open(database)):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(path, root)
        if relative.startswith("..") or relative.startswith("build" + os.sep):
            continue
        seen.setdefault(relative, build)
for relative in sorted(seen):
    print(f"{seen[relative]}\t{relative}")
PY
)
[ ${#analysed[@]} -gt 0 ] || { echo "run-lint.sh: no files to analyse" >&2; exit 1; }

echo "== files analysed (${#analysed[@]}), per folder"
printf '%s\n' "${analysed[@]}" | cut -f2 | xargs -n1 dirname | sort | uniq -c | awk '{printf "   %3d  %s\n", $1, $2}'

# Diagnostics in the project's own headers count as well; system headers (the stand-in's
# windows.h and setupapi.h among them, included as system headers) do not.
header_filter="^${root}/(include|source|values|simulation|toolkit|tools|tests|fuzz|bench)/"

echo "== clang-tidy"
if ! printf '%s\n' "${analysed[@]}" | xargs -d '\n' -P "${LINT_JOBS:-$(nproc)}" -I{} sh -c '
        build=$(printf "%s" "$1" | cut -f1); file=$(printf "%s" "$1" | cut -f2)
        clang-tidy -p "$build" --quiet --header-filter="$2" --extra-arg=-Wno-unknown-warning-option "$file" 2>/dev/null' \
        _ {} "$header_filter"; then
    status=1
fi

echo "== cppcheck"
mapfile -t cxx_sources < <(printf '%s\n' "${analysed[@]}" | cut -f2 | grep -v '\.c$')
mapfile -t c_sources < <(printf '%s\n' "${analysed[@]}" | cut -f2 | grep '\.c$' || true)
cppcheck_options=(--quiet --error-exitcode=1 --inline-suppr --enable=warning,performance,portability
    --suppress=missingIncludeSystem)
# googletest's configuration lets cppcheck read the TEST macros.
if ! cppcheck "${cppcheck_options[@]}" --std=c++17 --library=googletest \
        -I . -I include -I source -I toolkit -I tools -I simulation \
        -I simulation/winstandin/include -I tests/support "${cxx_sources[@]}"; then
    status=1
fi
# The C hosts see the public header alone (the stand-in's windows.h is C++).
if [ ${#c_sources[@]} -gt 0 ] && ! cppcheck "${cppcheck_options[@]}" -I include "${c_sources[@]}"; then
    status=1
fi

exit $status
