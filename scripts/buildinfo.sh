#!/usr/bin/env bash
# BUILDINFO of a release (make dist writes it into build/dist): the commit and the time it was
# built from, the Debian package and version of every tool and library that shaped its bytes,
# and the interpreter that PATH finds for each of the scripts' #!/usr/bin/env lines (the file
# it says it runs from, and that file's package, or its version when no Debian package holds
# it). Another machine makes the same
# bytes from the same commit with the same packages. (releaseDist holds the list to what
# make dist really runs: each program it runs must be in a package named here.)
#   buildinfo.sh                 prints it for this clone's commit and SOURCE_DATE_EPOCH
#   buildinfo.sh --compare FILE [OTHER]
#                                names each package or interpreter whose version in FILE (a
#                                BUILDINFO) is not the one here (or the one in OTHER, another
#                                BUILDINFO), listed in one of the two only included; exit
#                                status 1 when any differs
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
    "The release scripts: their shell, the programs they run, strip-nondeterminism's interpreter"
    "bash coreutils findutils sed grep git dpkg perl-base"
)

# packages [--groups]: "package NAME VERSION" for each package of the list, as installed here;
# with --groups each group after a comment line that says what it does. Then "interpreter NAME
# PACKAGE VERSION" for each interpreter of the scripts, or "interpreter NAME PATH (no Debian
# package) VERSION" for one that no package holds.
packages() {
    local index name version path real package spelling
    declare -A installed=()
    # shellcheck disable=SC2046 # one word per package
    while read -r name version; do
        installed[$name]=$version
    done < <(dpkg-query -W -f '${Package} ${Version}\n' $(printf '%s\n' "${groups[@]}" | sed -n 'n;p') 2>/dev/null || true)
    for ((index = 0; index < ${#groups[@]}; index += 2)); do
        if [ "${1:-}" = --groups ]; then
            echo "# ${groups[index]}"
        fi
        for name in ${groups[index + 1]}; do
            version=${installed[$name]:-}
            echo "package $name ${version:-(not installed)}"
        done
    done
    if [ "${1:-}" = --groups ]; then
        echo "# The interpreters of the scripts, as PATH finds them"
    fi
    while read -r name; do
        # The file that runs, as the interpreter itself says (PATH may find a wrapper of it
        # first: pyenv's shim, say).
        case $name in
        bash) path=$(bash -c 'printf %s "$BASH"' 2>/dev/null) || path="" ;;
        python3) path=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) || path="" ;;
        *) path=$(command -v "$name") || path="" ;;
        esac
        if [ -z "$path" ]; then
            echo "interpreter $name (not found)"
            continue
        fi
        real=$(realpath -- "$path")
        package=""
        # With /bin merged into /usr/bin, the package may name either spelling.
        for spelling in "$real" "${real#/usr}" "/usr$real"; do
            package=$(dpkg-query -S "$spelling" 2>/dev/null | sed -n "s|^\([^:,]*\).*: $spelling\$|\1|p" | head -n 1) || true
            if [ -n "$package" ]; then
                break
            fi
        done
        if [ -n "$package" ]; then
            echo "interpreter $name $package $(dpkg-query -W -f '${Version}' "$package")"
        else
            echo "interpreter $name $path (no Debian package) $("$path" --version 2>&1 | head -n 1)"
        fi
    done < <(sed -s -n '1s|^#!/usr/bin/env \([^ ]*\)$|\1|p' "$root"/scripts/* | LC_ALL=C sort -u)
}

if [ "${1:-}" = "--compare" ]; then
    if [ $# -lt 2 ] || [ $# -gt 3 ] || [ ! -r "$2" ] || [ ! -r "${3:-$2}" ]; then
        echo "usage: buildinfo.sh --compare BUILDINFO [OTHER-BUILDINFO]" >&2
        exit 2
    fi
    # Each "package NAME" and "interpreter NAME" line, by its kind and name.
    declare -A theirs=() ours=()
    while read -r kind name value; do
        theirs["$kind $name"]=$value
    done < <(grep -E '^(package|interpreter) ' "$2")
    if [ $# -eq 3 ]; then
        here="in $3"
        while read -r kind name value; do
            ours["$kind $name"]=$value
        done < <(grep -E '^(package|interpreter) ' "$3")
    else
        here=here
        while read -r kind name value; do
            ours["$kind $name"]=$value
        done < <(packages)
    fi
    differ=0
    while read -r entry; do
        if [ -z "${theirs[$entry]+listed}" ]; then
            echo "toolchain differs: $entry is not listed in $2, ${ours[$entry]} $here"
        elif [ -z "${ours[$entry]+listed}" ]; then
            echo "toolchain differs: $entry ${theirs[$entry]} in $2, not listed $here"
        elif [ "${theirs[$entry]}" != "${ours[$entry]}" ]; then
            echo "toolchain differs: $entry ${theirs[$entry]} in $2, ${ours[$entry]} $here"
        else
            continue
        fi
        differ=$((differ + 1))
    done < <(printf '%s\n' "${!theirs[@]}" "${!ours[@]}" | LC_ALL=C sort -u)
    if [ "$differ" -eq 0 ]; then
        echo "toolchain: the same in $2 and $here (${#ours[@]} packages and interpreters)"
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
