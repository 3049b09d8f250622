#!/usr/bin/env bash
# Checks a signed release file (DLL, EXE or MSI) against an unsigned rebuild of it: the
# signature of SIGNED is attached to a copy of REBUILT, and the result must be SIGNED byte for
# byte. Then the signed file is the rebuild plus its signature and differs in nothing else.
# The signature's chain and time are not judged here (osslsigncode verify does that).
# Usage: check-signed-file.sh SIGNED REBUILT
# Exit status 0: the same; 1: they differ, or SIGNED carries no signature.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: check-signed-file.sh SIGNED REBUILT" >&2
    exit 2
fi
signed=$1
rebuilt=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! osslsigncode extract-signature -in "$signed" -out "$work/signature" >"$work/log" 2>&1; then
    echo "check-signed-file: $signed carries no signature:" >&2
    cat "$work/log" >&2
    exit 1
fi
# attach-signature also judges the chain against the system's roots; its verdict is not the
# question: the bytes it writes are.
osslsigncode attach-signature -sigin "$work/signature" -in "$rebuilt" -out "$work/attached" >"$work/log" 2>&1 || true
if [ -f "$work/attached" ] && cmp -s "$work/attached" "$signed"; then
    echo "check-signed-file: $signed is $rebuilt with its signature"
    exit 0
fi
echo "check-signed-file: $signed is not $rebuilt with a signature: they differ" >&2
grep -i 'mismatch' "$work/log" >&2 || true
exit 1
