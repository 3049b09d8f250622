#!/usr/bin/env bash
# Lays out Windows images and their PDBs as a symbol store that debuggers fetch from (each
# image's PDB beside it, under the name its debug directory gives):
#   <name>.dll/<TimeDateStamp><SizeOfImage>/<name>.dll      as printf '%08X%x'
#   <name>.pdb/<PDB GUID><age>/<name>.pdb                    the GUID's 32 hex digits, then '%x'
# the keys read from the image's COFF header and its CodeView debug entry (image-keys.sh): the
# time stamp and the GUID in upper case, SizeOfImage and the age in lower case, as symbol
# servers spell them (the case matters on a web server whose file system tells it apart).
# Usage: make-symbol-store.sh STORE IMAGE... (STORE is made afresh)
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: make-symbol-store.sh STORE IMAGE..." >&2
    exit 2
fi
here=$(dirname "$0")
store=$1
shift

rm -rf "$store"
for image in "$@"; do
    stamp="" size="" guid="" age="" pdb=""
    while IFS='=' read -r field value; do
        case $field in
        time_date_stamp) stamp=$value ;;
        size_of_image) size=$value ;;
        pdb_guid) guid=$value ;;
        pdb_age) age=$value ;;
        pdb_name) pdb=$value ;;
        esac
    done < <("$here/image-keys.sh" "$image")
    if [ -z "$pdb" ]; then
        echo "make-symbol-store: cannot read the keys of $image" >&2
        exit 1
    fi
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
