#!/usr/bin/env bash
# The conformance kit of a Windows build, as make dist ships it and its test unpacks it.
#   make-kit.sh stage BUILD FOLDER  puts the kit in FOLDER/vopxilur-conformance-<version>-win64
#                                   (the files BUILD/kit/files.txt names: one line each, the
#                                   file's place in the kit, a tab, the file in the build) and
#                                   prints that folder;
#   make-kit.sh zip KIT ZIP         packs the folder KIT into ZIP, under one folder of its name,
#                                   entries sorted, times from SOURCE_DATE_EPOCH (0 unless given).
set -euo pipefail
usage() {
    echo "usage: make-kit.sh stage BUILD FOLDER | make-kit.sh zip KIT ZIP" >&2
    exit 2
}
[ $# -eq 3 ] || usage
case $1 in
stage)
    build=$2
    list="$build/kit/files.txt"
    if [ ! -f "$list" ]; then
        echo "make-kit: $list is missing: the build $build has no conformance kit (tests/kit)" >&2
        exit 1
    fi
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    kit="$3/vopxilur-conformance-$version-win64"
    rm -rf "$kit"
    while IFS=$'\t' read -r place file; do
        if [ ! -f "$file" ]; then
            echo "make-kit: $file (for $place) is not built" >&2
            exit 1
        fi
        mkdir -p "$kit/$(dirname "$place")"
        cp -- "$file" "$kit/$place"
    done <"$list"
    echo "$kit"
    ;;
zip)
    kit=$(cd "$2" && pwd)
    zip=$(realpath -m -- "$3")
    rm -f "$zip"
    (cd "$(dirname "$kit")" && cmake -E tar cf "$zip" --format=zip -- "$(basename "$kit")")
    strip-nondeterminism -t zip -T "${SOURCE_DATE_EPOCH:-0}" "$zip"
    ;;
*)
    usage
    ;;
esac
