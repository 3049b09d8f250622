#!/usr/bin/env bash
# BUILDINFO of a release (make dist writes it into build/dist): the commit and the time it was
# built from, and the Debian package and version of every tool and library that shaped its
# bytes. Another machine makes the same bytes from the same commit with the same packages.
#   buildinfo.sh                 prints it for this clone's commit and SOURCE_DATE_EPOCH
#   buildinfo.sh --compare FILE [OTHER]
#                                names each package whose version in FILE (a BUILDINFO) is not
#                                the one installed here (or the one in OTHER, another
#                                BUILDINFO); exit status 1 when any differs
set -euo pipefail
root=$(cd -P "$(dirname "$0")/.." && pwd)

# The packages, by what they do for the release.
groups=(
    "Windows images: compiler, linker, resource compiler and archiver"
    "clang-14 lld-14 llvm-14"
    "Windows images: mingw-w64's C runtime and headers, GCC's C and C++ runtimes (the DLL's win32-threads one, the tools' posix one)"
    "mingw-w64-x86-64-dev mingw-w64-common gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32-runtime gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix-runtime"
    "Native libraries and tools of the tarball: compiler, linker, C and C++ runtimes"
    "gcc-12 g++-12 binutils-x86-64-linux-gnu libgcc-12-dev libstdc++-12-dev libc6-dev"
    "Header libraries compiled in"
    "libboost1.74-dev nlohmann-json3-dev"
    "Archives: CPack, its zip writer, tar, gzip, strip-nondeterminism"
    "cmake libarchive13 tar gzip zlib1g strip-nondeterminism libfile-stripnondeterminism-perl"
    "Installer: wixl, msitools (msibuild), their database and cabinet libraries, faketime"
    "wixl msitools libmsi0 libgcab-1.0-0 faketime libfaketime"
    "Signatures"
    "osslsigncode"
)

# packages [--groups]: "package NAME VERSION" for each package of the list, as installed here;
# with --groups each group after a comment line that says what it does.
packages() {
    local index name version
    for ((index = 0; index < ${#groups[@]}; index += 2)); do
        if [ "${1:-}" = --groups ]; then
            echo "# ${groups[index]}"
        fi
        for name in ${groups[index + 1]}; do
            if ! version=$(dpkg-query -W -f '${Version}' "$name" 2>/dev/null) || [ -z "$version" ]; then
                version="(not installed)"
            fi
            echo "package $name $version"
        done
    done
}

if [ "${1:-}" = "--compare" ]; then
    if [ $# -lt 2 ] || [ $# -gt 3 ] || [ ! -r "$2" ] || [ ! -r "${3:-$2}" ]; then
        echo "usage: buildinfo.sh --compare BUILDINFO [OTHER-BUILDINFO]" >&2
        exit 2
    fi
    if [ $# -eq 3 ]; then
        ours=$(grep '^package ' "$3")
        here="in $3"
    else
        ours=$(packages)
        here=here
    fi
    differ=0
    count=0
    while read -r _ name version; do
        theirs=$(awk -v name="$name" '$1 == "package" && $2 == name { print $3 }' "$2")
        if [ "$theirs" != "$version" ]; then
            echo "toolchain differs: $name ${theirs:-(not listed)} in $2, $version $here"
            differ=$((differ + 1))
        fi
        count=$((count + 1))
    done <<<"$ours"
    while read -r _ name version; do
        if ! grep -q "^package $name " <<<"$ours"; then
            echo "toolchain differs: $name $version in $2, not listed $here"
            differ=$((differ + 1))
        fi
    done < <(grep '^package ' "$2")
    if [ "$differ" -eq 0 ]; then
        echo "toolchain: the same in $2 and $here ($count packages)"
    fi
    [ "$differ" -eq 0 ]
    exit
fi

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "buildinfo.sh: SOURCE_DATE_EPOCH is not set" >&2
    exit 1
fi
commit=$(git -C "$root" rev-parse HEAD)
if ! git -C "$root" diff --quiet HEAD; then
    commit="$commit (with changes not committed)"
fi
echo "# How this release of vopxilur was built: the commit (check it out to build it again), the"
echo "# time every file carries, and the Debian package and version of every tool that made it."
echo "commit $commit"
echo "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
packages --groups
