#!/usr/bin/env bash
# Style and static checks over the project's own C and C++ files.
#   run-lint.sh BUILD_DIR WINDOWS_BUILD_DIR
#                             check formatting, then clang-tidy and cppcheck on the module
#                             (source/) and the stand-in (simulation/winstandin/): the native
#                             build's compile commands, and the Windows build's for what only
#                             the DLL compiles
#   run-lint.sh --fix-format  rewrite every file in the project's format
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t cxx_files < <(git ls-files --cached --others --exclude-standard \
    -- '*.h' '*.hpp' '*.c' '*.cpp' | grep -v '^build/' | while read -r f; do [ -f "$f" ] && echo "$f"; done)

if [ "${1:-}" = "--fix-format" ]; then
    clang-format -i "${cxx_files[@]}"
    exit 0
fi

build_dir=${1:?usage: run-lint.sh BUILD_DIR WINDOWS_BUILD_DIR | --fix-format}
windows_build_dir=${2:?usage: run-lint.sh BUILD_DIR WINDOWS_BUILD_DIR | --fix-format}
status=0

echo "== clang-format (${#cxx_files[@]} files)"
if ! clang-format --dry-run -Werror "${cxx_files[@]}"; then
    echo "Formatting differs: run 'make format'." >&2
    status=1
fi

mapfile -t module_sources < <(printf '%s\n' "${cxx_files[@]}" | grep -E '^(source|simulation/winstandin)/.*\.cpp$')
# What only the Windows DLL compiles (its entry point and stack cookie) is not in the native
# build: clang-tidy checks it with the Windows build's compile commands.
native_sources=()
windows_sources=()
for f in "${module_sources[@]}"; do
    if grep -qF "\"file\": \"$PWD/$f\"" "$build_dir/compile_commands.json"; then
        native_sources+=("$f")
    else
        windows_sources+=("$f")
    fi
done

echo "== clang-tidy (${#native_sources[@]} files; ${#windows_sources[@]} of the Windows DLL alone)"
if ! printf '%s\n' "${native_sources[@]}" | xargs -P "$(nproc)" -n 4 \
        clang-tidy -p "$build_dir" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null; then
    status=1
fi
if [ ${#windows_sources[@]} -gt 0 ] && ! clang-tidy -p "$windows_build_dir" --quiet \
        --extra-arg=-Wno-unknown-warning-option "${windows_sources[@]}" 2>/dev/null; then
    status=1
fi

echo "== cppcheck"
if ! cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++17 --language=c++ \
        --enable=warning,performance,portability --suppress=missingIncludeSystem \
        -I include -I source -I simulation/winstandin/include "${module_sources[@]}"; then
    status=1
fi

exit $status
