#!/usr/bin/env bash
# Style and static checks over the project's own C and C++ files.
#   run-lint.sh BUILD_DIR     check formatting, then clang-tidy and cppcheck on the module
#                             (source/) and the stand-in (simulation/winstandin/)
#   run-lint.sh --fix-format  rewrite every file in the project's format
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t cxx_files < <(git ls-files --cached --others --exclude-standard \
    -- '*.h' '*.hpp' '*.c' '*.cpp' | grep -v '^build/' | while read -r f; do [ -f "$f" ] && echo "$f"; done)

if [ "${1:-}" = "--fix-format" ]; then
    clang-format -i "${cxx_files[@]}"
    exit 0
fi

build_dir=${1:?usage: run-lint.sh BUILD_DIR | --fix-format}
status=0

echo "== clang-format (${#cxx_files[@]} files)"
if ! clang-format --dry-run -Werror "${cxx_files[@]}"; then
    echo "Formatting differs: run 'make format'." >&2
    status=1
fi

mapfile -t module_sources < <(printf '%s\n' "${cxx_files[@]}" | grep -E '^(source|simulation/winstandin)/.*\.cpp$')

echo "== clang-tidy (${#module_sources[@]} files)"
if ! printf '%s\n' "${module_sources[@]}" | xargs -P "$(nproc)" -n 4 \
        clang-tidy -p "$build_dir" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null; then
    status=1
fi

echo "== cppcheck"
if ! cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++17 --language=c++ \
        --enable=warning,performance,portability --suppress=missingIncludeSystem \
        -I include -I source -I simulation/winstandin/include "${module_sources[@]}"; then
    status=1
fi

exit $status
