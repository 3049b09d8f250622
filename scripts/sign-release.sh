#!/usr/bin/env bash
# Signs release files (DLL, EXE, MSI) in place with SHA-256 Authenticode, when the vendor has
# given a signing identity; without one it signs nothing and says so.
#   VOPXILUR_SIGN_CERT and VOPXILUR_SIGN_KEY: a PEM certificate (chain) and its key, or
#   VOPXILUR_SIGN_PKCS12: a PKCS#12 file holding both.
#   VOPXILUR_SIGN_PASSWORD (optional): the password of the key or the PKCS#12 file. It is read
#   from the environment and handed to osslsigncode on its standard input: it is never part of
#   a command line, and never printed.
#   SOURCE_DATE_EPOCH: the signing time, so that signing the same file twice gives the same bytes.
#   VOPXILUR_SIGN_DESCRIPTION (optional): the description Windows shows for the signed files.
# Usage: sign-release.sh FILE...
# Exit status 0: every file signed, or no identity given (nothing changed); 1: an incomplete
# identity, or a file that could not be signed (that file and all after it left unchanged).
set -euo pipefail

cert=${VOPXILUR_SIGN_CERT:-}
key=${VOPXILUR_SIGN_KEY:-}
pkcs12=${VOPXILUR_SIGN_PKCS12:-}
description=${VOPXILUR_SIGN_DESCRIPTION:-vopxilur PXI Express finder module}

if [ -z "$cert$key$pkcs12" ]; then
    echo "sign-release: no signing identity given (SIGN_CERT and SIGN_KEY, or SIGN_PKCS12): $# file(s) left unsigned"
    exit 0
fi
identity=()
if [ -n "$pkcs12" ]; then
    if [ -n "$cert$key" ]; then
        echo "sign-release: give either SIGN_PKCS12 or SIGN_CERT and SIGN_KEY, not both" >&2
        exit 1
    fi
    identity=(-pkcs12 "$pkcs12")
    inputs=("$pkcs12")
elif [ -z "$cert" ] || [ -z "$key" ]; then
    echo "sign-release: SIGN_CERT and SIGN_KEY go together (given: ${cert:+SIGN_CERT}${key:+SIGN_KEY})" >&2
    exit 1
else
    identity=(-certs "$cert" -key "$key")
    inputs=("$cert" "$key")
fi
for file in "${inputs[@]}"; do
    if [ ! -r "$file" ]; then
        echo "sign-release: cannot read $file" >&2
        exit 1
    fi
done
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "sign-release: SOURCE_DATE_EPOCH (the signing time) is not set" >&2
    exit 1
fi

# The password goes to osslsigncode's standard input, through a pipe from the shell's own printf.
password=()
if [ -n "${VOPXILUR_SIGN_PASSWORD:-}" ]; then
    password=(-readpass -)
fi
for file in "$@"; do
    signed="$file.signing"
    rm -f "$signed"
    if ! printf '%s' "${VOPXILUR_SIGN_PASSWORD:-}" |
        osslsigncode sign "${identity[@]}" "${password[@]}" -h sha256 -n "$description" \
            -time "$SOURCE_DATE_EPOCH" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
        echo "sign-release: could not sign $file:" >&2
        cat "$signed.log" >&2
        rm -f "$signed" "$signed.log"
        exit 1
    fi
    rm -f "$signed.log"
    mv "$signed" "$file"
    echo "sign-release: signed $file"
done
