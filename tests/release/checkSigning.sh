#!/usr/bin/env bash
# Authenticode signing of the release files by scripts/sign-release.sh, with an identity made
# here and thrown away (fixtures.sh). Each section signs copies of this build's DLL, both
# EXEs and an MSI made from them:
#   identities  no identity signs nothing; half an identity, a pkcs11: URI as SIGN_KEY and mixed
#               identities are refused; a certificate and key sign files that verify against
#               the CA and not against another, the same bytes when signed again an hour
#               later, with the project's description or the one given (SIGN_DESCRIPTION);
#               one changed byte fails verification; a PKCS#12 file signs with its
#               password from the environment, a wrong one signs nothing; a certificate for
#               TLS servers only, or a chain that SIGN_CA does not trust, is refused after
#               signing and the file left unchanged; the password is never printed
#   timestamps  with a timestamp authority on the loopback address (the first URL given is
#               dead, so the second is tried), the signatures verify as of a date after the
#               certificate's end; without a timestamp they do not; a timestamp by an
#               authority that SIGN_TIMESTAMP_CA does not trust is refused; a dead authority alone
#               signs nothing; signing without one says that the signatures expire
#   pkcs11      a SoftHSM2 token made here, the signer's key imported: the files signed with the
#               key in the token (its PIN from the environment) verify; a wrong PIN signs nothing
#   wine        the signed tools load the signed DLL and find the example chassis under Wine
# Usage: checkSigning.sh SECTION NAME=VALUE... with WORK, SOURCE (the project), VERSION, IMAGES
# (the DLL, vopxi-find.exe, vopxi-devsim.exe, joined by |), DOCS (LICENSE and the notices, for
# the MSI), PEINFO (vopxi-peinfo) and for wine EMULATOR (joined by |), MACHINE, TABLE.
set -euo pipefail
section=$1
shift
WORK="" SOURCE="" VERSION="" IMAGES="" DOCS="" PEINFO="" EMULATOR="" MACHINE="" TABLE=""
for setting in "$@"; do
    case ${setting%%=*} in
    WORK | SOURCE | VERSION | IMAGES | DOCS | PEINFO | EMULATOR | MACHINE | TABLE) printf -v "${setting%%=*}" '%s' "${setting#*=}" ;;
    *) echo "checkSigning.sh: unknown setting $setting" >&2 && exit 2 ;;
    esac
done
# shellcheck source=tests/release/fixtures.sh
. "$(dirname "$0")/fixtures.sh"
sign=$SOURCE/scripts/sign-release.sh
work=$WORK/$section
rm -rf "$work"
mkdir -p "$work"
id=$work/identity
make_identity "$id"
forget_signing_settings
# The signing time of signatures without a timestamp: now, within the certificates' validity.
SOURCE_DATE_EPOCH=$(date +%s)
export SOURCE_DATE_EPOCH

# The files to sign: this build's images with their PDBs beside them, and an MSI made of them.
unsigned=$work/unsigned
mkdir -p "$unsigned"
IFS='|' read -r -a images <<<"$IMAGES"
names=()
for image in "${images[@]}"; do
    cp -- "$image" "${image%.*}.pdb" "$unsigned/"
    names+=("${image##*/}")
done
"$SOURCE/scripts/make-msi.py" --bin "$unsigned" --docs "$DOCS" --version "$VERSION" --peinfo "$PEINFO" \
    --output "$unsigned/vopxilur.msi" >/dev/null
names+=(vopxilur.msi)

# copy NAME: a fresh copy of the unsigned files in $work/NAME; sets files to their paths.
copy() {
    rm -rf "${work:?}/$1"
    cp -R -- "$unsigned" "$work/$1"
    files=()
    local name
    for name in "${names[@]}"; do
        files+=("$work/$1/$name")
    done
}
# unchanged WHY: every file of the last copy is still the unsigned one.
unchanged() {
    local file
    for file in "${files[@]}"; do
        cmp -s "$file" "$unsigned/${file##*/}" || fail "$1, yet ${file#"$work"/} changed"
    done
}
# signs WHY [VARIABLE=VALUE...]: sign-release.sh on the last copy, with the identity given as
# VOPXILUR_SIGN_* settings; its status in $status and all it printed in $output.
signs() {
    local why=$1
    shift
    status=0
    output=$(env "$@" "$sign" "${files[@]}" 2>&1) || status=$?
    echo "$why: status $status"
}
# refused TEXT WHY: the last signing failed, saying TEXT; succeeded WHY: it did not fail.
refused() {
    if [ "$status" -eq 0 ] || ! grep -q -F -e "$1" <<<"$output"; then
        fail "$2: $output"
    fi
}
succeeded() {
    if [ "$status" -ne 0 ]; then
        fail "$1: $output"
    fi
}
# description FILE: the description in the signature of FILE ("Text description" of osslsigncode).
description() {
    osslsigncode verify -CAfile "$id/ca.pem" -in "$1" 2>/dev/null | sed -n 's/^[[:space:]]*Text description: //p'
}
with_key=(VOPXILUR_SIGN_CERT="$id/signer.pem" VOPXILUR_SIGN_KEY="$id/signer.key" VOPXILUR_SIGN_CA="$id/ca.pem")

section_identities() {
    copy refused
    signs "no identity"
    succeeded "without an identity sign-release.sh failed"
    grep -q 'left unsigned' <<<"$output" || fail "without an identity sign-release.sh did not say so: $output"
    unchanged "no identity was given"
    local refused
    for refused in "SIGN_CERT alone|go together|VOPXILUR_SIGN_CERT=$id/signer.pem" \
        "SIGN_KEY alone|go together|VOPXILUR_SIGN_KEY=$id/signer.key" \
        "a pkcs11: URI as SIGN_KEY|give its URI as SIGN_PKCS11_KEY|VOPXILUR_SIGN_KEY=pkcs11:token=vopxilur-test;object=signer" \
        "SIGN_PKCS11_KEY without a module|SIGN_PKCS11_MODULE, SIGN_PKCS11_KEY and SIGN_CERT|VOPXILUR_SIGN_PKCS11_KEY=pkcs11:object=signer" \
        "SIGN_PKCS11_KEY with a key file too|and no SIGN_KEY|VOPXILUR_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so|VOPXILUR_SIGN_PKCS11_KEY=pkcs11:object=signer|VOPXILUR_SIGN_CERT=$id/signer.pem|VOPXILUR_SIGN_KEY=$id/signer.key" \
        "SIGN_PKCS12 with SIGN_CERT and SIGN_KEY|either SIGN_PKCS12|VOPXILUR_SIGN_PKCS12=$id/signer.pem|VOPXILUR_SIGN_CERT=$id/signer.pem|VOPXILUR_SIGN_KEY=$id/signer.key"; do
        IFS='|' read -r -a refused <<<"$refused"
        signs "${refused[0]}" "${refused[@]:2}"
        refused "${refused[1]}" "${refused[0]} was not refused"
        unchanged "${refused[0]} was refused"
    done

    # A certificate and its key; the same again an hour later (faketime) gives the same bytes.
    copy signed
    signs "certificate and key" "${with_key[@]}"
    succeeded "signing failed"
    grep -q 'expire with the certificate' <<<"$output" || fail "signing without a timestamp did not say that the signatures expire: $output"
    local signed=("${files[@]}") file name
    copy again
    status=0
    output=$(env "${with_key[@]}" faketime -f +3600s "$sign" "${files[@]}" 2>&1) || status=$?
    succeeded "signing an hour later failed"
    for file in "${signed[@]}"; do
        name=${file##*/}
        ! verify "$unsigned/$name" || fail "the unsigned $name verifies"
        verify "$file" || fail "the signed $name does not verify"
        ! osslsigncode verify -CAfile "$id/other-ca.pem" -in "$file" >/dev/null 2>&1 ||
            fail "the signed $name verifies against a CA that did not issue its signer"
        cmp -s "$file" "$work/again/$name" || fail "$name signed twice, an hour apart, gives two different files"
        flip_middle_byte "$work/again/$name"
        ! cmp -s "$file" "$work/again/$name" || fail "no byte of $name was changed"
        ! verify "$work/again/$name" || fail "$name with one byte changed still verifies"
    done
    echo "signed: verified against the CA, not against another; the same bytes an hour later; one byte changed fails: ${names[*]}"

    # The description, which Windows shows as the program's name (the MSI's in its elevation
    # prompt): the project's own, or the one given.
    local described case given
    for case in "|vopxilur PXI Express finder module" "VOPXILUR_SIGN_DESCRIPTION=Vopxi finder 1.x|Vopxi finder 1.x"; do
        given=${case%%|*}
        described=("${signed[@]}")
        if [ -n "$given" ]; then
            copy described
            signs "with a description" "${with_key[@]}" "$given"
            succeeded "signing with a description failed"
            described=("${files[@]}")
        fi
        for file in "${described[@]}"; do
            [ "$(description "$file")" = "${case#*|}" ] ||
                fail "${file##*/} signed with ${given:-no SIGN_DESCRIPTION} has the description '$(description "$file")', not '${case#*|}'"
        done
    done
    echo "descriptions: $(description "${signed[0]}"), and as given: $(description "${files[0]}")"

    # A PKCS#12 file, its password only in the environment (made here at random).
    local password
    password=$(openssl rand -hex 12)
    VOPXILUR_SIGN_PASSWORD=$password openssl pkcs12 -export -inkey "$id/signer.key" -in "$id/signer.pem" \
        -certfile "$id/ca.pem" -passout env:VOPXILUR_SIGN_PASSWORD -out "$id/signer.p12"
    copy pkcs12
    signs "PKCS#12, wrong password" VOPXILUR_SIGN_PKCS12="$id/signer.p12" VOPXILUR_SIGN_CA="$id/ca.pem" VOPXILUR_SIGN_PASSWORD="not-$password"
    refused "could not sign" "a wrong password signed"
    ! grep -q -F "$password" <<<"$output" || fail "the password was printed: $output"
    unchanged "the password was wrong"
    signs "PKCS#12" VOPXILUR_SIGN_PKCS12="$id/signer.p12" VOPXILUR_SIGN_CA="$id/ca.pem" VOPXILUR_SIGN_PASSWORD="$password"
    succeeded "signing with the PKCS#12 file failed"
    ! grep -q -F "$password" <<<"$output" || fail "the password was printed: $output"
    for file in "${files[@]}"; do
        verify "$file" || fail "${file##*/} signed from the PKCS#12 file does not verify"
    done

    # Refused after signing: a certificate without the code-signing purpose (its signature is
    # made, and fails verification), and a chain that the CA given does not trust.
    copy tls
    signs "TLS-only certificate" VOPXILUR_SIGN_CERT="$id/tls.pem" VOPXILUR_SIGN_KEY="$id/tls.key" VOPXILUR_SIGN_CA="$id/ca.pem"
    refused "${files[0]}: its signature does not verify" "a certificate for TLS servers only was not refused"
    refused "purpose" "the refusal of a certificate for TLS servers only does not name the purpose"
    unchanged "the certificate was for TLS servers only"
    echo "$output" | grep -E 'does not verify|Unsupported'
    copy untrusted
    signs "untrusted chain" "${with_key[@]}" VOPXILUR_SIGN_CA="$id/other-ca.pem"
    refused "${files[0]}: its signature does not verify (against $id/other-ca.pem)" "a chain that SIGN_CA does not trust was not refused"
    unchanged "SIGN_CA does not trust the signer"
}

section_timestamps() {
    start_timestamp_authority "$id"
    local dead="http://127.0.0.1:9" file
    copy timestamped
    signs "timestamped" "${with_key[@]}" VOPXILUR_SIGN_TIMESTAMP_CA="$id/ca.pem" \
        VOPXILUR_SIGN_TIMESTAMP_URL="$dead $timestamp_url"
    succeeded "signing with a timestamp failed"
    ! grep -q 'expire' <<<"$output" || fail "timestamped signatures were said to expire: $output"
    local stamped=("${files[@]}")
    copy untimestamped
    signs "not timestamped" "${with_key[@]}"
    succeeded "signing without a timestamp failed"
    local expired
    expired=$(date -u -d "@$after_expiry")
    for file in "${stamped[@]}"; do
        timestamped "$file" || fail "${file##*/} holds no timestamp"
        verify "$file" -time "$after_expiry" || fail "${file##*/}, timestamped, does not verify as of $expired"
        verify "$work/untimestamped/${file##*/}" || fail "${file##*/}, not timestamped, does not verify now"
        ! verify "$work/untimestamped/${file##*/}" -time "$after_expiry" ||
            fail "${file##*/}, not timestamped, verifies as of $expired, after its certificate's end"
    done
    echo "as of $expired, after the certificate's end ($(openssl x509 -noout -enddate -in "$id/signer.pem")):"
    for file in "${stamped[0]}" "$work/untimestamped/${names[0]}"; do
        echo "  ${file#"$work"/}: $(osslsigncode verify -CAfile "$id/ca.pem" -TSA-CAfile "$id/ca.pem" -time "$after_expiry" -in "$file" 2>&1 |
            grep -E '^(Timestamp Server )?Signature verification' | tr '\n' ' ')"
    done

    # The timestamp's own signature is judged against SIGN_TIMESTAMP_CA: an authority it does not
    # trust is refused, although the file's own signature verifies.
    local case
    for case in "trusted|$id/ca.pem" "untrusted|$id/other-ca.pem"; do
        copy "tsa-${case%%|*}"
        signs "timestamp authority ${case%%|*} by SIGN_TIMESTAMP_CA" "${with_key[@]}" \
            VOPXILUR_SIGN_TIMESTAMP_CA="${case#*|}" VOPXILUR_SIGN_TIMESTAMP_URL="$timestamp_url"
        if [ "${case%%|*}" = trusted ]; then
            succeeded "a timestamp that SIGN_TIMESTAMP_CA trusts was refused"
        else
            refused "${files[0]}: its signature does not verify (against $id/ca.pem, timestamps against ${case#*|})" \
                "a timestamp by an authority that SIGN_TIMESTAMP_CA does not trust was accepted"
            refused "Timestamp Server Signature verification: failed" \
                "the refusal of an untrusted timestamp does not say that the timestamp failed"
            unchanged "SIGN_TIMESTAMP_CA does not trust the timestamp authority"
        fi
    done
    echo "a timestamp authority that SIGN_TIMESTAMP_CA does not trust: $(grep 'does not verify' <<<"$output")"

    copy dead
    signs "dead timestamp authority" "${with_key[@]}" VOPXILUR_SIGN_TIMESTAMP_URL="$dead"
    refused "could not sign ${files[0]}" "signing with a dead timestamp authority did not fail"
    unchanged "the timestamp authority did not answer"
}

section_pkcs11() {
    local pin file
    pin=$(openssl rand -hex 4)
    make_token "$id" "$pin"
    local token=(VOPXILUR_SIGN_PKCS11_MODULE="$pkcs11_module" VOPXILUR_SIGN_PKCS11_KEY="$pkcs11_key"
        VOPXILUR_SIGN_CERT="$id/signer-chain.pem" VOPXILUR_SIGN_CA="$id/ca.pem")
    copy wrong-pin
    signs "token, wrong PIN" "${token[@]}" VOPXILUR_SIGN_PASSWORD="0$pin"
    refused "could not sign" "a wrong PIN signed"
    unchanged "the PIN was wrong"
    copy token
    signs "token" "${token[@]}" VOPXILUR_SIGN_PASSWORD="$pin"
    succeeded "signing with the key in the token failed"
    ! grep -q -F "$pin" <<<"$output" || fail "the PIN was printed: $output"
    for file in "${files[@]}"; do
        verify "$file" || fail "${file##*/}, signed with the key in the token, does not verify"
    done
    osslsigncode verify -CAfile "$id/ca.pem" -in "${files[0]}" | grep -E 'Subject:|^Signature verification' | head -3
}

section_wine() {
    copy signed
    signs "certificate and key" "${with_key[@]}"
    succeeded "signing failed"
    cmake "-DEMULATOR=$EMULATOR" "-DDEVSIM=$work/signed/vopxi-devsim.exe" "-DFIND=$work/signed/vopxi-find.exe" \
        "-DMACHINE=$MACHINE" "-DTABLE=$TABLE" -P "$SOURCE/tests/tools/loadAndFind.cmake" ||
        fail "the signed tools did not find the example chassis"
    echo "the signed vopxi-find found the example chassis through the signed vopxilur.dll under Wine"
}

case $section in
identities | timestamps | pkcs11 | wine) "section_$section" ;;
*) fail "no section $section" ;;
esac
echo "checkSigning.sh $section: passed"
