#!/usr/bin/env bash
# make reproducible: clones the last commit twice, into fresh folders whose paths differ in
# length, builds the release in each (both release presets, then make-dist.sh) and compares
# every file of build/dist, and every file inside each archive and the installer, naming each
# one that differs, each toolchain package whose version differs between the two BUILDINFO
# files, and each shipped file whose text names a build folder. Exit status 0 when all are
# identical and none names a build folder. Uncommitted changes take no part: commit first.
# Usage: check-reproducible.sh NATIVE_PRESET WINDOWS_PRESET
set -euo pipefail
native=$1
windows=$2
root=$(git rev-parse --show-toplevel)
commit=$(git -C "$root" rev-parse HEAD)
work="$root/build/reproducible"
clones=("$work/1" "$work/clone-at-a-path-of-another-length/2")
if ! git -C "$root" diff --quiet HEAD; then
    echo "check-reproducible: uncommitted changes are not part of the check (commit $commit is)"
fi

rm -rf "$work"
for clone in "${clones[@]}"; do
    git clone -q --no-local "$root" "$clone"
    git -C "$clone" checkout -q --detach "$commit"
    echo "check-reproducible: building $commit in $clone"
    (
        cd "$clone"
        for preset in "$native" "$windows"; do
            cmake --preset "$preset" >/dev/null
            cmake --build --preset "$preset" >/dev/null
        done
        scripts/make-dist.sh "build/$native" "build/$windows" >/dev/null
    )
    # What the archives and the installer hold, unpacked, so that a difference names the
    # shipped file.
    for archive in "$clone"/build/dist/*.zip "$clone"/build/dist/*.tar.gz; do
        mkdir -p "$clone/build/unpacked/${archive##*/}"
        (cd "$clone/build/unpacked/${archive##*/}" && cmake -E tar xf "$archive")
    done
    for msi in "$clone"/build/dist/*.msi; do
        mkdir -p "$clone/build/unpacked/${msi##*/}"
        msiextract -C "$clone/build/unpacked/${msi##*/}" "$msi" >/dev/null
    done
done

differ=0
same=0
compare() {  # compare FOLDER-NAME: the same relative paths, the same bytes
    local first="${clones[0]}/build/$1" second="${clones[1]}/build/$1" path
    while IFS= read -r path; do
        if [ ! -f "$first/$path" ] || [ ! -f "$second/$path" ]; then
            echo "DIFFERS (only in one build): $1/$path"
            differ=$((differ + 1))
        elif cmp -s "$first/$path" "$second/$path"; then
            same=$((same + 1))
        else
            echo "DIFFERS: $1/$path"
            differ=$((differ + 1))
        fi
    done < <( (cd "$first" && find . -type f; cd "$second" && find . -type f) | sed 's|^\./||' | sort -u)
}
compare dist
compare unpacked
echo "check-reproducible: $same files identical, $differ differ (commit $commit)"

# The toolchain each build recorded in its BUILDINFO: a difference there explains one in the bytes.
toolchain=0
"$root/scripts/buildinfo.sh" --compare "${clones[0]}/build/dist/BUILDINFO" "${clones[1]}/build/dist/BUILDINFO" || toolchain=1

# No shipped file names a folder of the machine it was built on: the text in every file (also
# inside the archives and the installer) holds neither clone's path nor this one's.
paths=0
for clone in "${clones[@]}"; do
    "$root/scripts/check-no-build-paths.sh" "$clone/build/dist" "$clone/build/unpacked" -- "${clones[@]}" "$root" "$work" || paths=1
done

for clone in "${clones[@]}"; do
    echo "== $clone"
    (cd "$clone/build" && sha256sum -- dist/*.zip dist/*.tar.gz dist/*.msi dist/BUILDINFO &&
        find unpacked -path '*.zip/*' -name vopxilur.dll -exec sha256sum -- {} +)
done
[ "$differ" -eq 0 ] && [ "$paths" -eq 0 ] && [ "$toolchain" -eq 0 ]
