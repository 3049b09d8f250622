#!/usr/bin/env bash
# The symbol store (scripts/make-symbol-store.sh) of this build's Windows images, checked the
# way a debugger fetches from it: the path of each image's copy is its TimeDateStamp and
# SizeOfImage from its PE headers as printf '%08X%x' spells them (the time stamp in upper case,
# the size in lower case), the timestamp a hash of the content (a Repro debug entry); the path of
# its PDB is the GUID (32 upper-case hex digits) and the age ('%x') that the PDB itself carries
# (llvm-pdbutil), which must be the ones the image names. Both copies are the build's files and
# the store holds nothing else. A copy of the DLL whose SizeOfImage is set to 0xABC000 is stored
# under ...abc000. An image whose PDB is not beside it is refused.
# Usage: checkSymbolStore.sh WORK SOURCE PEINFO PDBUTIL IMAGE... (each image's PDB beside it;
# PEINFO the build's vopxi-peinfo)
set -euo pipefail
work=$1
source=$2
peinfo=$3
pdbutil=$4
shift 4
# shellcheck source=tests/release/fixtures.sh
. "$(dirname "$0")/fixtures.sh"
store=$work/store
rm -rf "$work"
mkdir -p "$work"

# keys IMAGE: sets stamp, size, guid (registry form without braces), age, pdb and repro (yes
# when a debug entry is a Repro one) from the image's headers.
keys() {
    local values
    values=$("$peinfo" "$1" time-date-stamp size-of-image codeview-guid codeview-age codeview-pdb) ||
        fail "vopxi-peinfo cannot read $1"
    { read -r stamp && read -r size && read -r guid && read -r age && read -r pdb; } <<<"$values"
    stamp=$((stamp)) size=$((size)) age=$((age)) guid=${guid#\{} guid=${guid%\}}
    repro=no
    if "$peinfo" "$1" debug | grep -q -x repro; then
        repro=yes
    fi
}
# expect_stored IMAGE: the store holds IMAGE and its PDB under the keys computed here; sets
# expected to the two paths.
expect_stored() {
    local image=$1 name=${1##*/} folder summary pdb_guid pdb_age path original
    folder=$(dirname "$image")
    keys "$image"
    [ "$repro" = yes ] || fail "$image has no Repro debug entry: its timestamp is the time of the link"
    summary=$("$pdbutil" dump --summary "$folder/$pdb")
    pdb_guid=$(sed -n 's/^ *GUID: {\(.*\)}$/\1/p' <<<"$summary")
    pdb_age=$(sed -n 's/^ *Age: \([0-9]*\)$/\1/p' <<<"$summary")
    if [ "$pdb_guid" != "$guid" ] || [ "$pdb_age" != "$age" ]; then
        fail "$image names the PDB {$guid} age $age; $pdb is {$pdb_guid} age $pdb_age"
    fi
    expected=("$name/$(printf '%08X%x' "$stamp" "$size")/$name" "$pdb/${pdb_guid//-/}$(printf '%x' "$pdb_age")/$pdb")
    for path in "${expected[@]}"; do
        original=$folder/$pdb
        if [ "${path##*/}" = "$name" ]; then
            original=$image
        fi
        [ -f "$store/$path" ] || fail "the store has no $path; it holds:
$(cd "$store" && find . -type f)"
        cmp -s "$store/$path" "$original" || fail "$store/$path is not $original"
        echo "$path"
    done
}

"$source/scripts/make-symbol-store.sh" "$peinfo" "$store" "$@" >/dev/null
all=()
for image in "$@"; do
    expect_stored "$image"
    all+=("${expected[@]}")
done
held=$(cd "$store" && find . -type f -printf '%P\n' | sort)
[ "$held" = "$(printf '%s\n' "${all[@]}" | sort)" ] || fail "the store holds
$held
expected
$(printf '%s\n' "${all[@]}" | sort)"

# The case of each part of the key: SizeOfImage 0xABC000 is stored as abc000.
sized=$work/sized
mkdir -p "$sized"
keys "$1"
cp -- "$1" "$(dirname "$1")/$pdb" "$sized/"
image=$sized/${1##*/}
header=$(od -An -tu4 -j 60 -N 4 "$image")
printf '\000\300\253\000' | dd of="$image" bs=1 seek=$((header + 24 + 56)) conv=notrunc status=none
keys "$image"
[ "$size" -eq $((0xABC000)) ] || fail "the copy's SizeOfImage is $size, not 0xABC000"
"$source/scripts/make-symbol-store.sh" "$peinfo" "$store" "$image" >/dev/null
expect_stored "$image"
[[ ${expected[0]} =~ ^[^/]+/[0-9A-F]{8}abc000/ ]] || fail "SizeOfImage 0xABC000 gives the key ${expected[0]}"

# An image without its PDB beside it: no store.
lonely=$work/lonely
mkdir -p "$lonely"
cp -- "$1" "$lonely/"
status=0
output=$("$source/scripts/make-symbol-store.sh" "$peinfo" "$lonely/store" "$lonely/${1##*/}" 2>&1) || status=$?
if [ "$status" -eq 0 ] || ! grep -q 'is not beside it' <<<"$output" || [ -e "$lonely/store/${1##*/}" ]; then
    fail "a store was made for ${1##*/} without its PDB ($status): $output"
fi
echo "${1##*/} without its PDB: refused"
