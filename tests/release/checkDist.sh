#!/usr/bin/env bash
# make dist as a vendor's release engineer runs it, on this build (the Makefile's dist target in
# a tree of its own whose release preset is this build; the preset's build and tests replaced by
# a probe), with an identity made here and thrown away (fixtures.sh):
#   token       the key in a SoftHSM2 token (SIGN_PKCS11_*, its PIN in VOPXILUR_SIGN_PASSWORD),
#               timestamped (the first authority given is dead): every image in the zip, in the
#               MSI and in the symbol store is the same signed file, and it and the MSI verify as
#               of a date after the certificate's end; no program that make dist runs (the
#               preset's build and tests, CPack, CMake, wixl, msitools, osslsigncode, ...) has
#               the PIN in its environment or on its command line, yet the signing step signed
#               with it; BUILDINFO names the commit, SOURCE_DATE_EPOCH and the toolchain's
#               package versions; SHA256SUMS covers every file of build/dist
#   republish   the same release made again with SIGN_FROM (the published signatures attached
#               to the rebuilt files) is the published one, file for file; check-signed-file.sh
#               tells a signed image from its unsigned rebuild and from another image; a
#               published MSI that is not the rebuild's stops make dist, naming it
#   refused     a certificate for TLS servers only stops make dist at the first image, naming it,
#               before any archive is made; a certificate and key without a timestamp URL sign,
#               and make dist says that the signatures expire with the certificate
# Usage: checkDist.sh NAME=VALUE... with WORK, SOURCE (the project), BUILD (this build), IMAGES
# (its DLL, vopxi-find.exe and vopxi-devsim.exe, joined by |).
set -euo pipefail
WORK="" SOURCE="" BUILD="" IMAGES=""
for setting in "$@"; do
    case ${setting%%=*} in
    WORK | SOURCE | BUILD | IMAGES) printf -v "${setting%%=*}" '%s' "${setting#*=}" ;;
    *) echo "checkDist.sh: unknown setting $setting" >&2 && exit 2 ;;
    esac
done
# shellcheck source=tests/release/fixtures.sh
. "$(dirname "$0")/fixtures.sh"
work=$WORK
rm -rf "$work"
mkdir -p "$work"
id=$work/identity
make_identity "$id"
start_timestamp_authority "$id"
pin=$(openssl rand -hex 6)
make_token "$id" "$pin"
forget_signing_settings
SOURCE_DATE_EPOCH=$(git -C "$SOURCE" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# The tree make dist runs in: the project's Makefile and scripts, this build as the release
# preset "probe", whose build and tests the probe stands for.
tree=$work/tree
mkdir -p "$tree/build"
ln -s "$SOURCE/Makefile" "$SOURCE/scripts" "$tree/"
ln -s "$BUILD" "$tree/build/probe"
dist=$tree/build/dist
# The probe: each program make dist runs, found through PATH (also by the programs it runs),
# records its environment and its arguments before it runs the real program. The preset's
# build and tests are the program "true".
seen=$work/seen
probe=$work/probe
mkdir -p "$seen" "$probe"
cat >"$probe/record" <<EOF
#!/usr/bin/env bash
name=\${0##*/}
env -0 >"$seen/\$name.\$\$.environment"
printf '%s\\0' "\$@" >"$seen/\$name.\$\$.arguments"
real=\$(PATH=\${PATH//"$probe:"/} type -P "\$name")
exec "\$real" "\$@"
EOF
chmod +x "$probe/record"
programs=(true cmake cpack ctest wixl msibuild msiinfo msiextract faketime strip-nondeterminism osslsigncode
    openssl tar gzip sha256sum dpkg-query git llvm-readobj-14 cp mv rm find sort xargs realpath sed awk grep)
for program in "${programs[@]}"; do
    ln -s record "$probe/$program"
done
make_program=$(command -v make)

# dist SETTING=VALUE...: make dist in the tree, the settings on make's command line and the PIN
# in the environment; its status in $status and all it printed in $output.
dist() {
    status=0
    output=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL VOPXILUR_SIGN_PASSWORD="$pin" PATH="$probe:$PATH" \
        "$make_program" -C "$tree" --no-print-directory \
        --eval "preset-probe: ; @$probe/true" dist RELEASE_PRESETS=probe "$@" 2>&1) || status=$?
}
# unpack FOLDER: the images of the release zip, the conformance kit and the MSI in build/dist, in
# FOLDER/zip, FOLDER/kit and FOLDER/msi.
unpack() {
    mkdir -p "$1/zip" "$1/kit" "$1/msi"
    (cd "$1/zip" && cmake -E tar xf "$dist"/vopxilur-[0-9]*-win64.zip)
    (cd "$1/kit" && cmake -E tar xf "$dist"/vopxilur-conformance-*-win64.zip)
    msiextract -C "$1/msi" "$dist"/*.msi >/dev/null
}

# The key in the token, timestamped.
dist SIGN_PKCS11_MODULE="$pkcs11_module" SIGN_PKCS11_KEY="$pkcs11_key" SIGN_CERT="$id/signer-chain.pem" \
    SIGN_CA="$id/ca.pem" SIGN_TIMESTAMP_URL="http://127.0.0.1:9 $timestamp_url" SIGN_TIMESTAMP_CA="$id/ca.pem"
[ "$status" -eq 0 ] || fail "make dist with the key in the token failed ($status):
$output"
grep -q -F "make dist: signed with the key $pkcs11_key in the token of $pkcs11_module, timestamped by" <<<"$output" ||
    fail "make dist did not say how it signed:
$output"
unpack "$work/token"
images=()
for image in "$work/token/zip"/*/bin/*.dll "$work/token/zip"/*/bin/*.exe; do
    name=${image##*/}
    images+=("$name")
    installed=$(find "$work/token/msi" -name "$name")
    stored=$(find "$dist/symbols" -name "$name" -type f)
    cmp -s "$image" "$installed" || fail "$name in the MSI is not the one in the zip"
    cmp -s "$image" "$stored" || fail "$name in the symbol store is not the one in the zip"
    timestamped "$image" || fail "$name holds no timestamp"
    verify "$image" -time "$after_expiry" || fail "$name does not verify as of $(date -u -d "@$after_expiry")"
    osslsigncode verify -CAfile "$id/ca.pem" -in "$image" 2>/dev/null | grep -q 'Subject: /CN=vopxilur test signer' ||
        fail "$name is not signed by the signer whose key is in the token"
done
[ ${#images[@]} -eq 3 ] || fail "the zip holds ${#images[@]} images: ${images[*]}"
# The conformance kit: the module and the tools are the zip's, and every image of its own is
# signed and timestamped as well.
for name in "${images[@]}"; do
    cmp -s "$work/token/zip"/*/bin/"$name" "$work/token/kit"/*/"$name" ||
        fail "$name in the conformance kit is not the one in the zip"
done
kit_images=0
while IFS= read -r -d '' image; do
    timestamped "$image" || fail "${image##*/} of the conformance kit holds no timestamp"
    verify "$image" -time "$after_expiry" || fail "${image##*/} of the conformance kit does not verify"
    kit_images=$((kit_images + 1))
done < <(find "$work/token/kit" \( -name '*.dll' -o -name '*.exe' \) -print0)
[ "$kit_images" -gt 20 ] || fail "the conformance kit holds only $kit_images images"
echo "the conformance kit holds the zip's ${images[*]}; its $kit_images images verify"
verify "$dist"/*.msi -time "$after_expiry" || fail "the MSI does not verify as of a date after the certificate's end"
echo "make dist with the key in a token, timestamped: ${images[*]} and the MSI verify as of $(date -u -d "@$after_expiry"), after the certificate's end; the zip, the MSI and the symbol store hold the same signed images"

# The PIN reached the signing step only: no program that make dist ran has it.
programs_seen=$(find "$seen" -name '*.environment' -printf '%f\n' | sed 's/\.[0-9]*\.environment$//' | sort -u | tr '\n' ' ')
for program in true cpack cmake wixl msibuild faketime osslsigncode strip-nondeterminism; do
    [[ " $programs_seen " == *" $program "* ]] || fail "the probe did not see $program run (it saw: $programs_seen)"
done
if grep -l -a -F -e "$pin" -r "$seen"; then
    fail "these programs had the PIN in their environment or on their command line"
fi
echo "no program of make dist had the PIN in its environment or arguments ($(find "$seen" -name '*.environment' | wc -l) runs of: $programs_seen)"

# BUILDINFO and SHA256SUMS.
commit=$(git -C "$SOURCE" rev-parse HEAD)
grep -q "^commit $commit" "$dist/BUILDINFO" || fail "BUILDINFO does not name the commit $commit:
$(cat "$dist/BUILDINFO")"
grep -q "^SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH$" "$dist/BUILDINFO" || fail "BUILDINFO does not give SOURCE_DATE_EPOCH"
for package in clang-14 lld-14 mingw-w64-x86-64-dev g++-mingw-w64-x86-64-win32 wixl msitools strip-nondeterminism osslsigncode cmake; do
    grep -q -F "package $package $(dpkg-query -W -f '${Version}' "$package")" "$dist/BUILDINFO" ||
        fail "BUILDINFO does not give the installed version of $package"
done
listed=$(cut -c 67- "$dist/SHA256SUMS" | sort)
present=$(cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS lists
$listed
build/dist holds
$present"
grep -q '^[0-9a-f]\{64\}  symbols/vopxilur.pdb/' "$dist/SHA256SUMS" || fail "SHA256SUMS has no vopxilur.pdb of the symbol store"
(cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not hold"
echo "BUILDINFO names commit $commit and the toolchain; SHA256SUMS covers all $(wc -l <"$dist/SHA256SUMS") files of build/dist"

# The release made again from the same build with the published signatures is the same release;
# the folder given relative to where make runs, as the README gives it.
published=$work/published
cp -R "$dist" "$published"
dist SIGN_FROM="$(realpath --relative-to="$tree" "$published")"
[ "$status" -eq 0 ] || fail "make dist SIGN_FROM=the published release failed ($status):
$output"
(cd "$dist" && sha256sum -c --quiet "$published/SHA256SUMS") || fail "the release made with SIGN_FROM is not the published one"
cmp -s "$dist/SHA256SUMS" "$published/SHA256SUMS" || fail "the SHA256SUMS of the release made with SIGN_FROM differ"
echo "make dist SIGN_FROM=<published>: every file as published"
IFS='|' read -r -a built <<<"$IMAGES"
for image in "${built[@]}"; do
    "$SOURCE/scripts/check-signed-file.sh" "$work/token/zip"/*/bin/"${image##*/}" "$image" ||
        fail "check-signed-file.sh does not find the published ${image##*/} to be this build's with a signature"
done
if "$SOURCE/scripts/check-signed-file.sh" "$work/token/zip"/*/bin/vopxilur.dll "${built[1]}" 2>/dev/null; then
    fail "check-signed-file.sh finds the signed vopxilur.dll to be ${built[1]##*/} with a signature"
fi
flip_middle_byte "$published"/*.msi
dist SIGN_FROM="$published"
msi=$(basename "$published"/*.msi)
if [ "$status" -eq 0 ] || ! grep -q -F "make dist: $msi as built here is not the one published in $published" <<<"$output"; then
    fail "a published MSI that is not the rebuild's did not stop make dist, naming it ($status):
$output"
fi
echo "a published MSI that is not the rebuild's stops make dist: $(grep -F "$msi" <<<"$output")"

# Refused, and not timestamped.
dist SIGN_CERT="$id/tls.pem" SIGN_KEY="$id/tls.key" SIGN_CA="$id/ca.pem"
if [ "$status" -eq 0 ] || ! grep -q 'signed/bin/vopxilur.dll: its signature does not verify' <<<"$output"; then
    fail "make dist with a certificate for TLS servers only did not stop at the DLL ($status):
$output"
fi
if compgen -G "$dist/*.zip" >/dev/null || compgen -G "$dist/*.msi" >/dev/null; then
    fail "make dist made archives although the signature did not verify"
fi
echo "a certificate for TLS servers only: $(grep 'does not verify' <<<"$output")"
dist SIGN_CERT="$id/signer.pem" SIGN_KEY="$id/signer.key" SIGN_CA="$id/ca.pem"
[ "$status" -eq 0 ] || fail "make dist without a timestamp URL failed ($status):
$output"
tail -n 1 <<<"$output" | grep -q 'make dist: signed with .*without a timestamp.*expire with the certificate' ||
    fail "make dist without a timestamp URL did not say that the signatures expire:
$output"
echo "without a timestamp URL: $(tail -n 1 <<<"$output")"
echo "checkDist.sh: passed"
