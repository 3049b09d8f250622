#!/usr/bin/env bash
# make dist, after the release builds: writes build/dist with
#   vopxilur-<version>-linux-x86_64.tar.gz and vopxilur-<version>-win64.zip (CPack),
#   vopxilur-<version>-x64.msi (wixl; scripts/make-msi.py),
#   vopxilur-conformance-<version>-win64.zip, the conformance kit (scripts/make-kit.sh),
#   symbols/, the symbol store of every shipped Windows image and its PDB,
#   vopxilur-<version>.cdx.json, the SBOM (CycloneDX) of all of these (scripts/third-party.py),
#   BUILDINFO, the commit, SOURCE_DATE_EPOCH and the toolchain (scripts/buildinfo.sh),
#   SHA256SUMS of every file above, symbols/ included.
# Every file is the same for the same commit, wherever it is built and whenever: times come
# from SOURCE_DATE_EPOCH (the commit's time unless given).
# With a signing identity (SIGN_* or VOPXILUR_SIGN_*, as scripts/sign-release.sh reads them)
# the DLL and the EXEs are signed once, and those bytes go into the zip, the conformance kit, the
# MSI and the symbol store; then the MSI and the kit's own images are signed. Each signature is verified; one that does not stops make dist.
# VOPXILUR_SIGN_PASSWORD is taken out of the environment at once: only the signing step gets it.
# With SIGN_FROM=<folder of a published release> nothing is signed: each file to sign must be
# the unsigned form of the published one, whose signature it then gets
# (scripts/check-signed-file.sh), so that the release comes out as published.
# Usage: make-dist.sh BUILD... (the release builds; a Windows one adds the MSI and the symbols)
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: make-dist.sh BUILD..." >&2
    exit 2
fi
sign_password=${VOPXILUR_SIGN_PASSWORD-}
unset VOPXILUR_SIGN_PASSWORD
root=$(cd -P "$(dirname "$0")/.." && pwd)
dist=build/dist
stage=build/dist-stage

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
# The signing settings as sign-release.sh reads them: SIGN_* from make, else VOPXILUR_SIGN_*
# as the environment has them. None is turned into a path (a pkcs11: URI is no file).
for setting in CERT KEY PKCS12 PKCS11_MODULE PKCS11_KEY CA TIMESTAMP_URL TIMESTAMP_CA; do
    from_make=SIGN_$setting
    variable=VOPXILUR_SIGN_$setting
    export "$variable=${!from_make:-${!variable:-}}"
done
sign_from=${SIGN_FROM:-${VOPXILUR_SIGN_FROM:-}}
# Files made by the tools below get no group or world write bit, whatever the caller's umask.
umask 022

# sign FILE...: signs in place (the signing step, the one program that gets the password), or
# gives each file the signature of its published form.
sign() {
    local file
    if [ -z "$sign_from" ]; then
        VOPXILUR_SIGN_PASSWORD=$sign_password "$root/scripts/sign-release.sh" "$@"
        return
    fi
    for file in "$@"; do
        if ! "$root/scripts/check-signed-file.sh" "$published/${file##*/}" "$file"; then
            echo "make dist: ${file##*/} as built here is not the one published in $sign_from" >&2
            exit 1
        fi
        cp -- "$published/${file##*/}" "$file"
    done
}

windows=""
for build in "$@"; do
    if grep -q '^set(CPACK_SYSTEM_NAME "win64")' "$build/CPackConfig.cmake"; then
        windows=$build
    fi
done
# The version and the publisher, as the builds were configured with them.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
vendor=$(sed -n 's/^VOPXILUR_VENDOR:STRING=//p' "$1/CMakeCache.txt")
rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage"
published=$(realpath -m "$stage/published")
if [ -n "$sign_from" ]; then
    if [ -n "$VOPXILUR_SIGN_CERT$VOPXILUR_SIGN_KEY$VOPXILUR_SIGN_PKCS12$VOPXILUR_SIGN_PKCS11_KEY" ]; then
        echo "make dist: SIGN_FROM takes the signatures of a published release: give no signing identity with it" >&2
        exit 1
    fi
    # The published files that carry signatures: the images in its zip, and its MSI.
    # The release zip and the conformance kit hold the module and the tools alike (the same bytes):
    # one file moved at a time, so that the second copy of a name replaces the first.
    mkdir -p "$published/zip"
    for zip in "$sign_from"/*.zip; do
        (cd "$published/zip" && cmake -E tar xf "$(realpath -- "$zip")")
    done
    find "$published/zip" \( -name '*.dll' -o -name '*.exe' \) -exec mv -f -t "$published" -- {} \;
    cp -- "$sign_from"/*.msi "$published/"
    echo "make dist: every signature from the release in $sign_from"
elif [ -n "$windows" ]; then
    # The identity is checked before anything is made; how it signs is said again at the end.
    signing=$("$root/scripts/sign-release.sh")
    echo "$signing"
fi

# The Windows images as the zip, the installer and the symbol store ship them: installed from
# the build, copied, and the copies signed, once.
if [ -n "$windows" ]; then
    cmake --install "$windows" --prefix "$stage/installed" --component module >/dev/null
    cmake --install "$windows" --prefix "$stage/installed" --component tools >/dev/null
    cmake --install "$windows" --prefix "$stage/documents" --component documentation >/dev/null
    mkdir -p "$stage/signed"
    cp -pR -- "$stage/installed/bin" "$stage/signed/"
    images=("$stage/signed/bin"/*.dll "$stage/signed/bin"/*.exe)
    sign "${images[@]}"
    # CPack puts these in the zip in place of the images it installs (cmake/VopxilurSignStaged.cmake).
    export VOPXILUR_SIGNED_IMAGES
    VOPXILUR_SIGNED_IMAGES=$(realpath -- "$stage")
fi
for build in "$@"; do
    cpack --config "$build/CPackConfig.cmake" -B "$dist"
done
# The conformance kit (scripts/make-kit.sh): the module and the tools in it are the signed copies
# above, the same bytes as in the release zip; its runner, test programs and probes are signed
# here, like the shipped images.
if [ -n "$windows" ]; then
    kit=$("$root/scripts/make-kit.sh" stage "$windows" "$stage/kit")
    for image in "$stage/signed/bin"/*.dll "$stage/signed/bin"/*.exe; do
        cp -- "$image" "$kit/${image##*/}"
    done
    mapfile -t kit_images < <(find "$kit/vopxi-kit.exe" "$kit/programs" \( -name '*.dll' -o -name '*.exe' \) | LC_ALL=C sort)
    sign "${kit_images[@]}"
    "$root/scripts/make-kit.sh" zip "$kit" "$dist/${kit##*/}.zip"
fi
unset VOPXILUR_SIGNED_IMAGES
rm -rf "$dist/_CPack_Packages"
# CPack takes entry times from SOURCE_DATE_EPOCH, but their order from the staging folder's
# listing and folder modes from the umask: strip-nondeterminism sorts and normalises them.
# The tarball also records the builder's user and group: it is packed again from its own
# contents with sorted names, owner 0 and no group or world write bit.
shopt -s nullglob
for zip in "$dist"/*.zip; do
    strip-nondeterminism -t zip -T "$SOURCE_DATE_EPOCH" "$zip"
done
for tarball in "$dist"/*.tar.gz; do
    tree="$stage/tarball"
    rm -rf "$tree"
    mkdir -p "$tree"
    tar -xzf "$tarball" -C "$tree"
    mapfile -t top < <(cd "$tree" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort)
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --mode=go-w --format=gnu -C "$tree" -cf - "${top[@]}" | gzip -9n >"$tarball"
    rm -rf "$tree"
done
shopt -u nullglob

# The installer holds the signed images (and the PDBs beside them); then it is signed itself.
# The symbol store holds the signed images too: signing changes neither key.
if [ -n "$windows" ]; then
    msi="$dist/vopxilur-$version-x64.msi"
    # The publisher and the project's web page, as the Windows build was configured with them.
    url=$(sed -n 's/^VOPXILUR_PROJECT_URL:STRING=//p' "$windows/CMakeCache.txt")
    if [ -z "$url" ]; then
        echo "make dist: VOPXILUR_PROJECT_URL is not set: the installer's uninstall entry has no help or about link" >&2
    fi
    "$root/scripts/make-msi.py" --bin "$stage/signed/bin" --docs "$stage/documents/share/doc/vopxilur" \
        --version "$version" --vendor "$vendor" --url "$url" --peinfo "$windows/tools/peinfo/vopxi-peinfo" --output "$msi"
    sign "$msi"
    # The PE image reader that the Windows build made for this machine.
    "$root/scripts/make-symbol-store.sh" "$windows/tools/peinfo/vopxi-peinfo" "$dist/symbols" "${images[@]}" >/dev/null
fi
rm -rf "$stage"
"$root/scripts/third-party.py" sbom --dist "$dist" --version "$version" --vendor "$vendor" \
    --output "$dist/vopxilur-$version.cdx.json"

"$root/scripts/buildinfo.sh" >"$dist/BUILDINFO"
(cd "$dist" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum -- >../SHA256SUMS &&
    mv ../SHA256SUMS SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
echo "make dist: build/dist (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
(cd "$dist" && cat SHA256SUMS)
if [ -n "${signing:-}" ]; then
    echo "make dist: ${signing/#sign-release: signing with/signed with}"
fi
