#!/usr/bin/env bash
# make reproducible: clones the last commit twice, into fresh folders whose paths differ in
# length, builds the release in each (both release presets, then make-dist.sh) and compares
# every file of build/dist, and every file inside each archive, naming each one that differs.
# Exit status 0 when all are identical. Uncommitted changes take no part: commit first.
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
    # What the archives hold, unpacked, so that a difference names the shipped file.
    for archive in "$clone"/build/dist/*.zip "$clone"/build/dist/*.tar.gz; do
        mkdir -p "$clone/build/unpacked/${archive##*/}"
        (cd "$clone/build/unpacked/${archive##*/}" && cmake -E tar xf "$archive")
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
(cd "${clones[0]}/build/dist" && sha256sum -- *.zip *.tar.gz *.msi)
(cd "${clones[0]}/build/unpacked" && sha256sum -- */bin/vopxilur.dll)
[ "$differ" -eq 0 ]
