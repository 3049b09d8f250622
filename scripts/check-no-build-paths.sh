#!/usr/bin/env bash
# No shipped file names a folder of the machine it was built on: the bytes of every file under
# the given folders (images, PDBs, import libraries, package files, documents, unpacked
# archives) hold none of the build folders. Used by the package tests and make reproducible.
# Usage: check-no-build-paths.sh FOLDER... -- BUILD_FOLDER...
# Prints each file that names one, with the text where it does; exit status 1 when any does.
set -euo pipefail
folders=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    folders+=("$1")
    shift
done
if [ $# -lt 2 ] || [ ${#folders[@]} -eq 0 ]; then
    echo "usage: check-no-build-paths.sh FOLDER... -- BUILD_FOLDER..." >&2
    exit 2
fi
shift
patterns=()
for build_folder in "$@"; do
    patterns+=(-e "$build_folder")
done

files=$(find "${folders[@]}" -type f | wc -l)
named=0
while IFS= read -r file; do
    echo "BUILD PATH in $file: $(strings -a "$file" | grep -F -m 1 "${patterns[@]}" | cut -c 1-160)"
    named=$((named + 1))
done < <(grep -r -a -l -F "${patterns[@]}" -- "${folders[@]}" | LC_ALL=C sort)
if [ "$named" -gt 0 ]; then
    echo "check-no-build-paths: $named of $files files name a build folder ($*)"
    exit 1
fi
echo "check-no-build-paths: $files files, none names $*"
