#!/usr/bin/env bash
# Lays out Windows images and their PDBs as a symbol store that debuggers fetch from (each
# image's PDB beside it, under the name its debug directory gives):
#   <name>.dll/<TimeDateStamp><SizeOfImage>/<name>.dll      as printf '%08X%x'
#   <name>.pdb/<PDB GUID><age>/<name>.pdb                    the GUID's 32 hex digits, then '%x'
# the keys read from the image's COFF header and its CodeView debug entry by PEINFO (the build's
# vopxi-peinfo): the time stamp and the GUID in upper case, SizeOfImage and the age in lower
# case, as symbol servers spell them (the case matters on a web server whose file system tells
# them apart).
# Usage: make-symbol-store.sh PEINFO STORE IMAGE... (STORE is made afresh)
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: make-symbol-store.sh PEINFO STORE IMAGE..." >&2
    exit 2
fi
peinfo=$1
store=$2
shift 2

rm -rf "$store"
for image in "$@"; do
    keys=$("$peinfo" "$image" time-date-stamp size-of-image codeview-guid codeview-age codeview-pdb) || {
        echo "make-symbol-store: cannot read the keys of $image" >&2
        exit 1
    }
    { read -r stamp && read -r size && read -r guid && read -r age && read -r pdb; } <<<"$keys"
    guid=${guid#\{}
    guid=${guid%\}}
    name=${image##*/}
    folder=$(dirname "$image")
    case $pdb in
    */* | *\\*)
        echo "make-symbol-store: $image names its PDB by a path ($pdb), not by a file name" >&2
        exit 1
        ;;
    esac
    if [ ! -f "$folder/$pdb" ]; then
        echo "make-symbol-store: $image: its PDB $pdb is not beside it" >&2
        exit 1
    fi
    image_key=$(printf '%08X%x' "$((stamp))" "$((size))")
    pdb_key=$(printf '%s%x' "${guid//-/}" "$((age))")
    mkdir -p "$store/$name/$image_key" "$store/$pdb/$pdb_key"
    cp -- "$image" "$store/$name/$image_key/$name"
    cp -- "$folder/$pdb" "$store/$pdb/$pdb_key/$pdb"
    echo "$name/$image_key/$name, $pdb/$pdb_key/$pdb"
done
