#!/usr/bin/env bash
# make dist, after both release builds: writes build/dist with
#   vopxilur-<version>-win64.zip and vopxilur-<version>-linux-x86_64.tar.gz (CPack),
#   vopxilur-<version>-x64.msi (wixl; cmake/VopxilurMsi.cmake),
#   symbols/, the symbol store of every shipped Windows image and its PDB,
#   SHA256SUMS of the archives and the installer.
# Every file is the same for the same commit, wherever it is built and whenever: times come
# from SOURCE_DATE_EPOCH (the commit's time unless given). With SIGN_CERT and SIGN_KEY, or
# SIGN_PKCS12 (password in VOPXILUR_SIGN_PASSWORD), the DLL, the EXEs and the MSI are signed
# (scripts/sign-release.sh), also those inside the zip.
# Usage: make-dist.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail
native=$1
windows=$2
root=$(cd "$(dirname "$0")/.." && pwd)
dist=build/dist
stage=build/dist-stage

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
# The signing identity as sign-release.sh reads it (SIGN_* from make, else VOPXILUR_SIGN_* as
# the environment has them), as absolute paths (CPack signs from a folder of its own).
absolute() { if [ -n "$1" ]; then realpath -- "$1"; fi; }
export VOPXILUR_SIGN_CERT VOPXILUR_SIGN_KEY VOPXILUR_SIGN_PKCS12
VOPXILUR_SIGN_CERT=$(absolute "${SIGN_CERT:-${VOPXILUR_SIGN_CERT:-}}")
VOPXILUR_SIGN_KEY=$(absolute "${SIGN_KEY:-${VOPXILUR_SIGN_KEY:-}}")
VOPXILUR_SIGN_PKCS12=$(absolute "${SIGN_PKCS12:-${VOPXILUR_SIGN_PKCS12:-}}")
# Files made by the tools below get no group or world write bit, whatever the caller's umask.
umask 022

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")
# The PE image reader that the Windows build made for this machine.
peinfo=$windows/tools/peinfo/vopxi-peinfo

rm -rf "$dist" "$stage"
mkdir -p "$dist"
cpack --config "$native/CPackConfig.cmake" -B "$dist"
cpack --config "$windows/CPackConfig.cmake" -B "$dist"
rm -rf "$dist/_CPack_Packages"
# CPack takes entry times from SOURCE_DATE_EPOCH, but their order from the staging folder's
# listing and folder modes from the umask: strip-nondeterminism sorts and normalises them.
# The tarball also records the builder's user and group: it is packed again from its own
# contents with sorted names, owner 0 and no group or world write bit.
strip-nondeterminism -t zip -T "$SOURCE_DATE_EPOCH" "$dist"/*.zip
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

# The installer and the symbol store take the Windows images as the zip ships them.
cmake --install "$windows" --prefix "$stage" --component module >/dev/null
cmake --install "$windows" --prefix "$stage" --component tools >/dev/null
images=("$stage"/bin/*.dll "$stage"/bin/*.exe)
"$root/scripts/sign-release.sh" "${images[@]}"
msi="$dist/vopxilur-$version-x64.msi"
cmake -D "BIN=$stage/bin" -D "VERSION=$version" -D "OUTPUT=$msi" -P "$root/cmake/VopxilurMsi.cmake"
"$root/scripts/sign-release.sh" "$msi"
(IFS=';' && cmake -D "STORE=$dist/symbols" -D "IMAGES=${images[*]}" -D "PEINFO=$peinfo" \
    -P "$root/cmake/VopxilurSymbolStore.cmake" >/dev/null)
rm -rf "$stage"

(cd "$dist" && sha256sum -- *.zip *.tar.gz *.msi >SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
echo "make dist: build/dist (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
(cd "$dist" && cat SHA256SUMS && find symbols -type f | sort)
