#!/usr/bin/env bash
# What a symbol store keys a Windows image and its PDB on, read from the image's headers: its
# COFF TimeDateStamp and SizeOfImage, and its one CodeView debug entry (the PDB's GUID, age and
# file name), plus whether the image has a Repro debug entry (its timestamp a hash of its
# content). Printed as NAME=VALUE lines, the numbers as shell arithmetic reads them, the GUID
# in registry form:
#   time_date_stamp=0x46590946
#   size_of_image=204800
#   pdb_guid=75942D8F-0068-F359-4C4C-44205044422E
#   pdb_age=1
#   pdb_name=vopxilur.pdb
#   repro=yes
# The one place the release scripts read PE headers (with llvm-readobj, or READOBJ).
# Usage: image-keys.sh IMAGE. Exit status 1 when the image has not exactly one CodeView entry.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: image-keys.sh IMAGE" >&2
    exit 2
fi
readobj=${READOBJ:-$(command -v llvm-readobj-14 || command -v llvm-readobj)}
"$readobj" --file-headers --coff-debug-directory "$1" | awk -v image="$1" '
    function fail(why) { print "image-keys: " image ": " why > "/dev/stderr"; failed = 1; exit 1 }
    /^ImageFileHeader \{/ { in_file_header = 1 }
    in_file_header && /^ +TimeDateStamp:/ {
        match($0, /\(0x[0-9A-Fa-f]+\)/)
        stamp = substr($0, RSTART + 1, RLENGTH - 2)
        in_file_header = 0
    }
    /^ +SizeOfImage:/ { size = $2 }
    /^ +Type: Repro / { repro = "yes" }
    /^ +PDBGUID:/ {
        codeview++
        gsub(/[()]/, "")
        # The first three fields of the GUID are stored little-endian.
        guid = $5 $4 $3 $2 "-" $7 $6 "-" $9 $8 "-" $10 $11 "-" $12 $13 $14 $15 $16 $17
    }
    /^ +PDBAge:/ { age = $2 }
    /^ +PDBFileName:/ { sub(/^ +PDBFileName: /, ""); pdb = $0 }
    END {
        if (failed) exit 1
        if (stamp == "" || size == "") fail("no TimeDateStamp or SizeOfImage in its headers")
        if (codeview != 1) fail(codeview + 0 " CodeView debug entries, expected 1")
        printf "time_date_stamp=%s\nsize_of_image=%d\npdb_guid=%s\npdb_age=%d\npdb_name=%s\nrepro=%s\n",
            stamp, size, guid, age, pdb, repro == "" ? "no" : repro
    }'
