#!/usr/bin/env bash
# make dist as a vendor's release engineer runs it, on this build (the Makefile's dist target in
# a tree of its own whose release preset is this build; the preset's build and tests replaced by
# a probe), with an identity made here and thrown away (fixtures.sh):
#   token       the key in a SoftHSM2 token (SIGN_PKCS11_*, its PIN in VOPXILUR_SIGN_PASSWORD),
#               timestamped (the first authority given is dead): every image in the zip, in the
#               MSI and in the symbol store is the same signed file, and it and the MSI verify as
#               of a date after the certificate's end; the zip's entries are in the order,
#               with the modes and the times, of the rule below; the SBOM lists every file of
#               build/dist and of the zip and the MSI with its SHA-256; no program that make
#               dist runs (any program on PATH: the preset's build and tests, CPack, CMake,
#               wixl, msitools, python3, ...) has the PIN in its environment, but those that
#               take it out, or on its command line, yet the signing step signed with it;
#               BUILDINFO names the commit exactly (with the note of changes not committed when
#               the sources have them), SOURCE_DATE_EPOCH, and the installed version of the
#               Debian package of every file make dist ran (programsRun.py); SHA256SUMS covers
#               every file of build/dist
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
# The probe: every program on PATH, when make dist (or a program it runs) finds it through PATH,
# records its environment, its arguments and the file it runs, then runs that file. The preset's
# build and tests are the program "true". The probe itself runs under bash by its path and
# copies its environment, as it was handed over, with bash alone, so that it never finds itself.
seen=$work/seen
probe=$work/probe
mkdir -p "$seen" "$probe"
cat >"$probe/record" <<EOF
#!$(type -P bash)
name=\${0##*/}
real=\$(PATH=\${PATH//"$probe:"/} type -P "\$name")
while IFS= read -r -d '' variable; do printf '%s\\0' "\$variable"; done </proc/\$\$/environ >"$seen/\$name.\$\$.environment"
printf '%s\\0' "\$@" >"$seen/\$name.\$\$.arguments"
printf '%s\\n' "\$real" >"$seen/\$name.\$\$.program"
exec "\$real" "\$@"
EOF
chmod +x "$probe/record"
python3 - "$probe" <<'LINKS'
import os, sys
probe = sys.argv[1]
for folder in os.environ["PATH"].split(os.pathsep):
    if not os.path.isdir(folder) or os.path.samefile(folder, probe):
        continue
    for name in os.listdir(folder):
        path, link = os.path.join(folder, name), os.path.join(probe, name)
        if name != "record" and os.path.isfile(path) and os.access(path, os.X_OK) and not os.path.lexists(link):
            os.symlink("record", link)
LINKS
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

# Each zip as the rule says, whatever order and modes the staging had: its entries in the byte
# order of their names, each folder below the top one an entry before what it holds; folders
# 0755, the images 0755, every other file 0644 (Unix attributes, no group or world write);
# every entry's time SOURCE_DATE_EPOCH (the DOS time, in the local time as zip has it, and the
# extended time).
python3 - "$SOURCE_DATE_EPOCH" "$dist"/*.zip <<'RULE' || fail "a zip is not as the rule says"
import os, struct, sys, time, zipfile

def extended_time(extra):
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        if tag == 0x5455 and size >= 5 and extra[4] & 1:
            return struct.unpack("<I", extra[5:9])[0]
        extra = extra[4 + size:]
    return None

def problems_of(path, epoch):
    entries = zipfile.ZipFile(path).infolist()
    names = [entry.filename for entry in entries]
    for before, after in zip(names, names[1:]):
        if before.encode() >= after.encode():
            yield f"{after} comes after {before}"
    dos = time.localtime(epoch - epoch % 2)[:6]
    for index, entry in enumerate(entries):
        name = entry.filename
        folder = name.rstrip("/").rpartition("/")[0]
        if "/" in folder and folder + "/" not in names[:index]:
            yield f"{name} comes before its folder's entry {folder}/ (or it has none)"
        mode = entry.external_attr >> 16
        expected = 0o40755 if name.endswith("/") else 0o100755 if name.endswith((".exe", ".dll")) else 0o100644
        if entry.create_system != 3 or mode != expected:
            yield f"{name} has the mode {oct(mode)} (system {entry.create_system}), not {oct(expected)} (Unix)"
        if entry.date_time != dos:
            yield f"{name} has the time {entry.date_time}, not {dos}"
        extended = extended_time(entry.extra)
        if extended is not None and extended != epoch:
            yield f"{name} has the extended time {extended}, not {epoch}"

epoch, paths = int(sys.argv[1]), sys.argv[2:]
problems = [f"{os.path.basename(path)}: {problem}" for path in paths for problem in problems_of(path, epoch)]
for problem in problems:
    print("the zip " + problem, file=sys.stderr)
if problems:
    sys.exit(1)
print(f"the zips ({', '.join(os.path.basename(path) for path in paths)}): entries in order, with the modes "
      f"and the time of the rule")
RULE

# The SBOM names every file of build/dist made before it and every file in the zips (the
# release's and the conformance kit) and in the MSI (as unpacked here), each with its SHA-256.
python3 - "$dist" "$work/token" <<'SBOM' || fail "the SBOM does not list the release's files"
import glob, hashlib, json, os, sys
dist, unpacked = sys.argv[1:]
def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()
def files(folder):
    return {os.path.relpath(os.path.join(root, name), folder): digest(os.path.join(root, name))
            for root, _, names in os.walk(folder) for name in names}
sbom, = glob.glob(os.path.join(dist, "*.cdx.json"))
with open(sbom, encoding="utf-8") as file:
    document = json.load(file)
listed = {c["name"]: c for c in document["components"] if c["type"] == "file"}
def hashes(components):
    return {c["name"]: next(h["content"] for h in c["hashes"] if h["alg"] == "SHA-256") for c in components}
def compare(what, listed, present):
    for name in sorted(set(listed) | set(present)):
        if name not in present:
            problems.append(f"it lists {name} in {what}, which does not hold it")
        elif name not in listed:
            problems.append(f"it does not list {name} of {what}")
        elif listed[name] != present[name]:
            problems.append(f"it gives {name} of {what} the SHA-256 {listed[name]}, not {present[name]}")
problems = []
# BUILDINFO and SHA256SUMS are written after it.
expected = {name: sha for name, sha in files(dist).items()
            if name not in (os.path.basename(sbom), "BUILDINFO", "SHA256SUMS")}
compare("build/dist", hashes(listed.values()), expected)
for name in sorted(n for n in listed if n.endswith((".zip", ".msi"))):
    folder = "msi" if name.endswith(".msi") else "kit" if name.startswith("vopxilur-conformance-") else "zip"
    present = files(os.path.join(unpacked, folder))
    if not present:
        problems.append(f"nothing was unpacked from {name}")
    compare(name, hashes(listed[name].get("components", [])), present)
for problem in problems:
    print("the SBOM: " + problem, file=sys.stderr)
if problems:
    sys.exit(1)
print(f"the SBOM: the {len(expected)} files of build/dist before it, and the files in the zips and the MSI, with their SHA-256")
SBOM

# The PIN reached the signing step only: no program that make dist ran has it, but make's
# "env -u VOPXILUR_SIGN_PASSWORD", which takes it out for the builds, and bash running
# make-dist.sh and sign-release.sh, which take it out at once; none had it on its command line.
programs_seen=$(find "$seen" -name '*.environment' -printf '%f\n' | sed 's/\.[0-9]*\.environment$//' | sort -u | tr '\n' ' ')
for program in true cpack cmake wixl msibuild faketime osslsigncode python3; do
    [[ " $programs_seen " == *" $program "* ]] || fail "the probe did not see $program run (it saw: $programs_seen)"
done
with_pin=()
while IFS= read -r -d '' found; do
    run=${found%.*}
    name=${run##*/}
    arguments=$(tr '\0' ' ' <"$run.arguments")
    if [ "$found" = "$run.environment" ]; then
        case "${name%.*} $arguments" in
        "env -u VOPXILUR_SIGN_PASSWORD "* | "bash "*"scripts/make-dist.sh "* | "bash "*"scripts/sign-release.sh "*) continue ;;
        esac
    fi
    with_pin+=("${found##*/}: ${name%.*} $arguments")
done < <(grep -l -Z -a -F -e "$pin" -r "$seen")
[ ${#with_pin[@]} -eq 0 ] || fail "these programs had the PIN in their environment or on their command line:
$(printf '%s\n' "${with_pin[@]}")"
echo "no program of make dist had the PIN in its environment or arguments but those that take it out ($(find "$seen" -name '*.environment' | wc -l) runs of: $programs_seen)"

# BUILDINFO and SHA256SUMS. BUILDINFO names the commit, with the note of a tree with changes not
# committed exactly when the sources have them, and gives the installed version of the Debian
# package of every file that make dist ran (as the probe saw them run: programs, the
# interpreters of their scripts, the libraries preloaded into them).
commit=$(git -C "$SOURCE" rev-parse HEAD)
if ! git -C "$SOURCE" diff --quiet HEAD; then
    commit="$commit (with changes not committed)"
fi
grep -q -x -F "commit $commit" "$dist/BUILDINFO" || fail "BUILDINFO does not say 'commit $commit':
$(cat "$dist/BUILDINFO")"
grep -q "^SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH$" "$dist/BUILDINFO" || fail "BUILDINFO does not give SOURCE_DATE_EPOCH"
python3 "$(dirname "$0")/programsRun.py" "$seen" >"$work/programs-run"
packages_run=()
while IFS=$'\t' read -r package file; do
    if [ "$package" = - ]; then
        echo "make dist ran $file, which no Debian package holds"
        continue
    fi
    version=$(dpkg-query -W -f '${Version}' "$package")
    # As a package of the list, or as the package of an interpreter of the scripts.
    grep -q -x -F "package $package $version" "$dist/BUILDINFO" ||
        awk -v package="$package" -v version="$version" '$1 == "interpreter" && $3 == package && $4 == version && NF == 4 { found = 1 }
            END { exit !found }' "$dist/BUILDINFO" ||
        fail "BUILDINFO does not give the installed version of $package, whose $file make dist ran:
$(cat "$dist/BUILDINFO")"
    packages_run+=("$package")
done <"$work/programs-run"
for package in faketime libfaketime strip-nondeterminism osslsigncode wixl msitools cmake; do
    [[ " ${packages_run[*]} " == *" $package "* ]] || fail "the probe did not see a file of $package run:
$(cat "$work/programs-run")"
done
listed=$(cut -c 67- "$dist/SHA256SUMS" | sort)
present=$(cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS lists
$listed
build/dist holds
$present"
grep -q '^[0-9a-f]\{64\}  symbols/vopxilur.pdb/' "$dist/SHA256SUMS" || fail "SHA256SUMS has no vopxilur.pdb of the symbol store"
(cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not hold"
echo "BUILDINFO names commit $commit and the Debian package of each of the $(wc -l <"$work/programs-run") files that make dist ran; SHA256SUMS covers all $(wc -l <"$dist/SHA256SUMS") files of build/dist"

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
