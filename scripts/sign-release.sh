#!/usr/bin/env bash
# Signs release files (DLL, EXE, MSI) in place with SHA-256 Authenticode when the vendor has
# given a signing identity, and verifies each file it signed before it replaces the original;
# without an identity it signs nothing and says so. The identity is one of
#   VOPXILUR_SIGN_CERT and VOPXILUR_SIGN_KEY: a PEM certificate (chain) and its key file;
#   VOPXILUR_SIGN_PKCS12: a PKCS#12 file holding both;
#   VOPXILUR_SIGN_PKCS11_MODULE, VOPXILUR_SIGN_PKCS11_KEY and VOPXILUR_SIGN_CERT: a key that
#     stays in a token or HSM (the module's .so, the key's pkcs11: URI, the PEM chain).
#   VOPXILUR_SIGN_PASSWORD (optional): the password of the key or the PKCS#12 file, or the
#     token's PIN. It is taken out of the environment at once and handed to osslsigncode on its
#     standard input: no program this script runs has it in its environment or command line.
#   VOPXILUR_SIGN_TIMESTAMP_URL (optional): RFC 3161 timestamp authorities, separated by
#     spaces, tried in turn; each signature then holds a timestamp and stays valid after the
#     certificate expires. Without one the signing time is SOURCE_DATE_EPOCH (signing the same
#     file twice gives the same bytes) and the signatures expire with the certificate.
#   VOPXILUR_SIGN_CA, VOPXILUR_SIGN_TIMESTAMP_CA (optional): the trusted roots (PEM) that each
#     signature and its timestamp are verified against; the system's roots otherwise.
#   VOPXILUR_SIGN_DESCRIPTION (optional): the description Windows shows for the signed files.
# Each signed file is verified: the signature over its content, the signer's chain to a trusted
# root, the code-signing purpose of the signer's certificate, and the timestamp when one was
# asked for. A file that does not verify is left unchanged and named.
# Usage: sign-release.sh [FILE...]; without a file it checks the identity and says how it signs.
# Exit status 0: every file signed and verified, or no identity given (nothing changed); 1: an
# incomplete identity, or a file that could not be signed or verified (it and all after it left
# unchanged).
set -euo pipefail

password=${VOPXILUR_SIGN_PASSWORD-}
unset VOPXILUR_SIGN_PASSWORD
cert=${VOPXILUR_SIGN_CERT:-}
key=${VOPXILUR_SIGN_KEY:-}
pkcs12=${VOPXILUR_SIGN_PKCS12:-}
module=${VOPXILUR_SIGN_PKCS11_MODULE:-}
token_key=${VOPXILUR_SIGN_PKCS11_KEY:-}
ca=${VOPXILUR_SIGN_CA:-}
timestamp_ca=${VOPXILUR_SIGN_TIMESTAMP_CA:-}
read -r -a timestamp_urls <<<"${VOPXILUR_SIGN_TIMESTAMP_URL:-}"
description=${VOPXILUR_SIGN_DESCRIPTION:-vopxilur PXI Express finder module}

fail() {
    echo "sign-release: $*" >&2
    exit 1
}

if [ -z "$cert$key$pkcs12$module$token_key" ]; then
    what="$# file(s) left"
    if [ $# -eq 0 ]; then
        what="the release is left"
    fi
    echo "sign-release: no signing identity given (SIGN_CERT and SIGN_KEY, SIGN_PKCS12, or SIGN_PKCS11_MODULE, SIGN_PKCS11_KEY and SIGN_CERT): $what unsigned"
    exit 0
fi
case $key in
pkcs11:*) fail "SIGN_KEY names a key in a token ($key): give its URI as SIGN_PKCS11_KEY, with SIGN_PKCS11_MODULE and SIGN_CERT" ;;
esac
given() {  # given SETTING=VALUE...: the settings among these that are set
    local setting list=()
    for setting in "$@"; do
        if [ -n "${setting#*=}" ]; then
            list+=("${setting%%=*}")
        fi
    done
    echo "${list[*]:-none}"
}
if [ -n "$module$token_key" ]; then
    if [ -z "$module" ] || [ -z "$token_key" ] || [ -z "$cert" ] || [ -n "$key$pkcs12" ]; then
        fail "a key in a token takes SIGN_PKCS11_MODULE, SIGN_PKCS11_KEY and SIGN_CERT, and no SIGN_KEY or SIGN_PKCS12 (given: $(given SIGN_PKCS11_MODULE="$module" SIGN_PKCS11_KEY="$token_key" SIGN_CERT="$cert" SIGN_KEY="$key" SIGN_PKCS12="$pkcs12"))"
    fi
    case $token_key in
    pkcs11:*) ;;
    *) fail "SIGN_PKCS11_KEY is not a pkcs11: URI: $token_key" ;;
    esac
    identity=(-pkcs11module "$module" -key "$token_key" -certs "$cert")
    inputs=("$module" "$cert")
    kind="the key $token_key in the token of $module"
elif [ -n "$pkcs12" ]; then
    if [ -n "$cert$key" ]; then
        fail "give either SIGN_PKCS12 or SIGN_CERT and SIGN_KEY, not both"
    fi
    identity=(-pkcs12 "$pkcs12")
    inputs=("$pkcs12")
    kind="the PKCS#12 file $pkcs12"
elif [ -z "$cert" ] || [ -z "$key" ]; then
    fail "SIGN_CERT and SIGN_KEY go together (given: $(given SIGN_CERT="$cert" SIGN_KEY="$key"))"
else
    identity=(-certs "$cert" -key "$key")
    inputs=("$cert" "$key")
    kind="the certificate $cert and its key"
fi
for file in "${inputs[@]}" ${ca:+"$ca"} ${timestamp_ca:+"$timestamp_ca"}; do
    if [ ! -r "$file" ] || [ -d "$file" ]; then
        fail "cannot read $file"
    fi
done
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    fail "SOURCE_DATE_EPOCH (the signing time) is not set"
fi

when=(-time "$SOURCE_DATE_EPOCH")
if [ ${#timestamp_urls[@]} -gt 0 ]; then
    when=()
    for url in "${timestamp_urls[@]}"; do
        when+=(-ts "$url")
    done
    how="timestamped by ${timestamp_urls[*]} (tried in turn)"
else
    expiry=""
    if [ -n "$cert" ]; then
        expiry=$(openssl x509 -noout -enddate -in "$cert" 2>/dev/null | sed 's/^notAfter=/ (/; s/$/)/') || expiry=""
    fi
    how="without a timestamp (SIGN_TIMESTAMP_URL): the signatures expire with the certificate$expiry"
fi
echo "sign-release: signing with $kind, $how"
verify=()
if [ -n "$ca" ]; then
    verify+=(-CAfile "$ca")
fi
if [ -n "$timestamp_ca" ]; then
    verify+=(-TSA-CAfile "$timestamp_ca")
fi

# The password goes to osslsigncode's standard input, through a pipe from the shell's own printf.
readpass=()
if [ -n "$password" ]; then
    readpass=(-readpass -)
fi
for file in "$@"; do
    signed="$file.signing"
    log="$file.signing.log"
    rm -f "$signed"
    if ! printf '%s' "$password" |
        osslsigncode sign "${identity[@]}" "${readpass[@]}" -h sha256 -n "$description" \
            "${when[@]}" -in "$file" -out "$signed" >"$log" 2>&1; then
        echo "sign-release: could not sign $file:" >&2
        cat "$log" >&2
        rm -f "$signed" "$log"
        exit 1
    fi
    verified=yes
    osslsigncode verify "${verify[@]}" -in "$signed" >"$log" 2>&1 || verified=no
    if ! grep -q '^Signature verification: ok' "$log"; then
        verified=no
    fi
    if [ ${#timestamp_urls[@]} -gt 0 ] && ! grep -q '^Timestamp Server Signature verification: ok' "$log"; then
        verified=no
    fi
    if [ "$verified" = no ]; then
        echo "sign-release: $file: its signature does not verify (against ${ca:-the system roots}${timestamp_ca:+, timestamps against $timestamp_ca}); $file is left unsigned:" >&2
        grep -E -i 'verification|error|unsupported|expired|purpose|failed' "$log" >&2 || cat "$log" >&2
        rm -f "$signed" "$log"
        exit 1
    fi
    rm -f "$log"
    chmod --reference="$file" -- "$signed"
    mv -- "$signed" "$file"
    echo "sign-release: signed and verified $file"
done
