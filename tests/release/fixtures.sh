# What the release tests share (sourced by checkSigning.sh, checkDist.sh, checkSymbolStore.sh):
# fail, and throwaway signing fixtures: an identity made at run time, a timestamp authority on
# the loopback address, a software token holding the signer's key. Nothing of them is kept in
# the project.
# shellcheck shell=bash

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# forget_signing_settings: no SIGN_* or VOPXILUR_SIGN_* setting of the caller (make dist runs
# these tests with its own) reaches what the test runs.
forget_signing_settings() {
    local setting
    for setting in CERT KEY PKCS12 PKCS11_MODULE PKCS11_KEY CA TIMESTAMP_URL TIMESTAMP_CA FROM PASSWORD DESCRIPTION; do
        unset "SIGN_$setting" "VOPXILUR_SIGN_$setting"
    done
}

# make_identity FOLDER: in FOLDER
#   ca.pem/.key        a CA, 30 days;  other-ca.pem  a CA that issued nothing here
#   signer.pem/.key    code signing, issued by ca, valid for 2 days from now (signer.p8: its
#                      key as PKCS#8, for a token); signer-chain.pem: signer and CA
#   tls.pem/.key       issued by ca for TLS servers only (serverAuth), no code signing
#   tsa.pem/.key       issued by ca for timestamps (critical timeStamping), 30 days
make_identity() {
    local id=$1 name
    mkdir -p "$id"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n' >"$id/signer.ext"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' >"$id/tls.ext"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=critical,timeStamping\n' >"$id/tsa.ext"
    for name in ca other-ca; do
        openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=vopxilur test $name" \
            -keyout "$id/$name.key" -out "$id/$name.pem" 2>/dev/null || fail "openssl made no $name"
    done
    for name in signer:2 tls:2 tsa:30; do
        openssl req -new -newkey rsa:2048 -nodes -subj "/CN=vopxilur test ${name%:*}" \
            -keyout "$id/${name%:*}.key" -out "$id/${name%:*}.csr" 2>/dev/null || fail "openssl made no ${name%:*} request"
        openssl x509 -req -in "$id/${name%:*}.csr" -CA "$id/ca.pem" -CAkey "$id/ca.key" -CAcreateserial \
            -days "${name#*:}" -extfile "$id/${name%:*}.ext" -out "$id/${name%:*}.pem" 2>/dev/null ||
            fail "openssl made no ${name%:*} certificate"
    done
    cat "$id/signer.pem" "$id/ca.pem" >"$id/signer-chain.pem"
    openssl pkcs8 -topk8 -nocrypt -in "$id/signer.key" -out "$id/signer.p8" || fail "no PKCS#8 key"
    # A date after the signer's certificate has expired, within the CA's and the TSA's.
    # shellcheck disable=SC2034
    after_expiry=$(($(date +%s) + 3 * 86400))
}

# start_timestamp_authority FOLDER: serves timestamps signed by FOLDER/tsa.pem on the loopback
# address; sets timestamp_url. Ended when the shell exits.
start_timestamp_authority() {
    local id=$1 waited=0
    mkdir -p "$id/tsa"
    rm -f "$id/tsa/port"
    python3 "$(dirname "${BASH_SOURCE[0]}")/timestampAuthority.py" "$id/tsa.pem" "$id/tsa.key" "$id/ca.pem" \
        "$id/tsa" "$id/tsa/port" 2>"$id/tsa/log" &
    timestamp_authority=$!
    trap 'kill "$timestamp_authority" 2>/dev/null || true' EXIT
    until [ -s "$id/tsa/port" ]; do
        if ! kill -0 "$timestamp_authority" 2>/dev/null || [ "$waited" -ge 100 ]; then
            cat "$id/tsa/log" >&2
            fail "the timestamp authority did not start"
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    # shellcheck disable=SC2034
    timestamp_url="http://127.0.0.1:$(cat "$id/tsa/port")"
}

# make_token FOLDER PIN: a SoftHSM2 token of its own (SOFTHSM2_CONF, exported) labelled
# "vopxilur-test" with the signer's key imported; sets pkcs11_module and pkcs11_key (a URI).
make_token() {
    local id=$1 pin=$2
    mkdir -p "$id/tokens"
    printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$id/tokens" >"$id/softhsm2.conf"
    export SOFTHSM2_CONF="$id/softhsm2.conf"
    softhsm2-util --init-token --free --label vopxilur-test --so-pin "so-$pin" --pin "$pin" >/dev/null ||
        fail "softhsm2-util made no token"
    softhsm2-util --import "$id/signer.p8" --token vopxilur-test --label signer --id 01 --pin "$pin" >/dev/null ||
        fail "softhsm2-util did not import the key"
    # shellcheck disable=SC2034
    pkcs11_module=/usr/lib/softhsm/libsofthsm2.so
    # shellcheck disable=SC2034
    pkcs11_key="pkcs11:token=vopxilur-test;object=signer;type=private"
}

# verify FILE [OPTION...]: osslsigncode's verdict against the test CA ($id/ca.pem), timestamps
# against the same CA; status 0 for "Signature verification: ok" (and a good timestamp, when the
# signature has one).
verify() {
    local file=$1 output
    shift
    output=$(osslsigncode verify -CAfile "$id/ca.pem" -TSA-CAfile "$id/ca.pem" "$@" -in "$file" 2>&1) || return 1
    grep -q '^Signature verification: ok' <<<"$output" || return 1
    if grep -q '^Timestamp Server Signature verification' <<<"$output"; then
        grep -q '^Timestamp Server Signature verification: ok' <<<"$output" || return 1
    fi
}

# timestamped FILE: status 0 when the signature holds a timestamp.
timestamped() {
    osslsigncode verify -CAfile "$id/ca.pem" -TSA-CAfile "$id/ca.pem" -in "$1" 2>&1 | grep -q 'Timestamp time:'
}

# flip_middle_byte FILE: one bit of the byte in the middle of FILE changed.
flip_middle_byte() {
    local offset byte
    offset=$(($(stat -c %s "$1") / 2))
    byte=$(od -An -tu1 -j "$offset" -N 1 "$1")
    printf '%b' "\\0$(printf '%03o' $((byte ^ 1)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}
