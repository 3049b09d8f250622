#!/usr/bin/env bash
# Style and static checks over the project's own files.
#   run-lint.sh BUILD_DIR...   clang-format on every C and C++ file; the direction of every
#                              include (check-includes.py); each product fact written once
#                              (check-facts.py); clang-tidy and cppcheck on
#                              every C and C++ file that the configured builds compile (their
#                              compile_commands.json, read by compiled-files.py, which fails when
#                              a source of the project is compiled by none; nothing needs to be
#                              built); shellcheck on every shell script and pyflakes3 on every
#                              Python file (by name or by the first line). Ends with the files
#                              each linter checked, per folder, and fails when any linter did.
#   run-lint.sh --fix-format   rewrite every C and C++ file in the project's format
# The first build directory that compiles a file gives its flags; `make lint` passes the lint
# preset's (every native target: module, simulation, toolkit, tools, tests, fuzzers,
# benchmarks), then the Windows preset's and the Windows benchmarks' (what only Windows
# compiles).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The project's files as git sees them (tracked or new, not ignored), that exist.
mapfile -t project_files < <(git ls-files --cached --others --exclude-standard | grep -v "^build/" | LC_ALL=C sort |
    while read -r f; do [ -f "$f" ] && echo "$f"; done)
mapfile -t format_files < <(printf '%s\n' "${project_files[@]}" | grep -E '\.(h|hpp|c|cpp)$')

if [ "${1:-}" = "--fix-format" ]; then
    clang-format -i "${format_files[@]}"
    exit 0
fi

[ $# -ge 1 ] || { echo "usage: run-lint.sh BUILD_DIR... | --fix-format" >&2; exit 2; }
failed=()

# A script of the interpreter `pattern` names: by its extension, or by its #! line.
scripts_of() {
    local extension=$1 pattern=$2 file
    for file in "${project_files[@]}"; do
        if [[ $file == *."$extension" ]] || head -n 1 "$file" | grep -qE "^#!.*[/ ]($pattern)( |$)"; then
            echo "$file"
        fi
    done
}
mapfile -t shell_scripts < <(scripts_of sh 'sh|bash')
mapfile -t python_files < <(scripts_of py 'python3?')

echo "== clang-format (${#format_files[@]} files)"
if ! clang-format --dry-run -Werror "${format_files[@]}"; then
    echo "Formatting differs: run 'make format'." >&2
    failed+=(clang-format)
fi

# Every #include runs the way the table of docs/HACKING.md ("Calls go one way") allows.
echo "== include directions"
if ! python3 scripts/check-includes.py; then
    failed+=(include-directions)
fi

# Each fact of the product (models, part numbers, interface class, the DeviceProperties key, the
# value names, the buffer size) is written in one file of the code that ships or is shared.
echo "== product facts"
if ! python3 scripts/check-facts.py; then
    failed+=(product-facts)
fi

# Each project file that a build compiles, once, with the build directory that gives its flags.
compiled=$(python3 scripts/compiled-files.py "$root" "$@")
mapfile -t analysed <<<"$compiled"
mapfile -t analysed_files < <(printf '%s\n' "${analysed[@]}" | cut -f2)

# Diagnostics in the project's own headers count as well; system headers (the stand-in's
# windows.h and setupapi.h among them, included as system headers) do not.
header_filter="^${root}/(include|source|values|winapi|simulation|toolkit|tools|tests|fuzz|bench)/"

echo "== clang-tidy (${#analysed[@]} files)"
# shellcheck disable=SC2016 # the inner script expands $1 and $2 itself
if ! printf '%s\n' "${analysed[@]}" | xargs -d '\n' -P "${LINT_JOBS:-$(nproc)}" -I{} sh -c '
        build=$(printf "%s" "$1" | cut -f1); file=$(printf "%s" "$1" | cut -f2)
        clang-tidy -p "$build" --quiet --header-filter="$2" --extra-arg=-Wno-unknown-warning-option "$file" 2>/dev/null' \
        _ {} "$header_filter"; then
    failed+=(clang-tidy)
fi

echo "== cppcheck (${#analysed[@]} files)"
mapfile -t cxx_sources < <(printf '%s\n' "${analysed_files[@]}" | grep -v '\.c$')
mapfile -t c_sources < <(printf '%s\n' "${analysed_files[@]}" | grep '\.c$' || true)
# shellcheck disable=SC2054 # --enable takes a comma-separated list
cppcheck_options=(--quiet --error-exitcode=1 --inline-suppr --enable=warning,performance,portability
    --suppress=missingIncludeSystem)
# googletest's configuration lets cppcheck read the TEST macros.
if ! cppcheck "${cppcheck_options[@]}" --std=c++17 --library=googletest \
        -I . -I include -I winapi "${cxx_sources[@]}"; then
    failed+=(cppcheck)
fi
# The C hosts see the public header alone (the stand-in's windows.h is C++).
if [ ${#c_sources[@]} -gt 0 ] && ! cppcheck "${cppcheck_options[@]}" -I include "${c_sources[@]}"; then
    failed+=(cppcheck)
fi

echo "== shellcheck (${#shell_scripts[@]} files)"
if ! shellcheck --external-sources "${shell_scripts[@]}"; then
    failed+=(shellcheck)
fi

echo "== pyflakes3 (${#python_files[@]} files)"
if ! pyflakes3 "${python_files[@]}"; then
    failed+=(pyflakes3)
fi

# summary LINTER FILE...: the files, per folder.
summary() {
    local linter=$1
    shift
    echo "$linter ($# files)"
    printf '%s\n' "$@" | awk '{
        folder = $0; sub("/[^/]*$", "", folder); if (folder == $0) folder = ".";
        name = $0; sub(".*/", "", name);
        if (!(folder in files)) order[++count] = folder;
        files[folder] = files[folder] " " name
    } END { for (i = 1; i <= count; ++i) printf "   %-24s%s\n", order[i], files[order[i]] }'
}
echo "== files checked, per linter and folder"
summary clang-format "${format_files[@]}"
summary "clang-tidy and cppcheck" "${analysed_files[@]}"
summary shellcheck "${shell_scripts[@]}"
summary pyflakes3 "${python_files[@]}"

if [ ${#failed[@]} -gt 0 ]; then
    echo "make lint: failed: $(printf '%s\n' "${failed[@]}" | sort -u | xargs)" >&2
    exit 1
fi
echo "make lint: clang-format, the include directions, the product facts, clang-tidy, cppcheck, shellcheck and pyflakes3 passed"
