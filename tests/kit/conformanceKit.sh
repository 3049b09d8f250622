#!/usr/bin/env bash
# The conformance kit as a vendor runs it: the build's kit zipped (scripts/make-kit.sh), unpacked
# into an empty folder outside the build tree, and vopxi-kit.exe run --junit under a fresh Wine
# prefix with nothing of the build's environment (env -i). No file of the kit names the source
# or the build folder (scripts/check-no-build-paths.sh). Then the run's report is checked
# (checkReport.py): with the kit's own module, every program of the manifest ran, none failed, the
# cases skipped are exactly those the manifest expects under Wine, and the module's SHA-256 is that
# of the zip's DLL; with FAULTY_MODULE given to --module, the run fails and names the case that
# catches the fault.
# Usage: conformanceKit.sh BUILD CHECK_REPORT_PY [FAULTY_MODULE]
set -euo pipefail
build=$1
check=$2
faulty=${3:-}
root=$(cd -P "$(dirname "$0")/../.." && pwd)
# Wine as Debian builds it has no preloader to reserve the low addresses every Wine process needs
# before its libraries are mapped: with the system's address space layout randomisation a process
# now and then finds the shared user data's fixed address taken ("failed to map the shared user
# data", and its parent's CreateProcess fails with error 1359). Without randomisation the layout is
# the same in every run, and those addresses stay free (setarch -R, which every process the kit
# starts inherits).
wine=(setarch x86_64 -R /usr/lib/wine/wine64)
wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d "${TMPDIR:-/tmp}/vopxilur-kit.XXXXXX")
prefix="$work/prefix"
cleanup() {
    if [ -d "$prefix" ]; then
        WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
        WINEPREFIX="$prefix" "$wineserver" -w 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

kit=$("$root/scripts/make-kit.sh" stage "$build" "$work/stage")
name=$(basename "$kit")
"$root/scripts/make-kit.sh" zip "$kit" "$work/$name.zip"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$work/$name.zip")
unpacked="$work/unpacked/$name"
rm -rf "$work/stage"
# No file of the kit names the source or the build folder.
"$root/scripts/check-no-build-paths.sh" "$unpacked" -- "$root" "$(cd "$build" && pwd)"

# A path of this machine as the Windows programs see it.
windows_path() {
    local path="Z:$1"
    echo "${path//\//\\}"
}

arguments=(run --junit "$(windows_path "$work/report.xml")")
if [ -n "$faulty" ]; then
    cp -- "$faulty" "$work/faulty.dll"
    arguments+=(--module "$(windows_path "$work/faulty.dll")" --filter 'discovery*')
fi
# Nothing of the build's environment: a home of its own, the system's PATH, Wine quiet and without
# its Mono and Gecko installers (there is no network to fetch them). Output to files: Wine's
# services would hold a pipe open past the program's end.
clean_environment=(env -i "HOME=$work/home" "PATH=/usr/bin:/bin" "WINEPREFIX=$prefix" "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")
mkdir "$work/home"
"${clean_environment[@]}" "${wine[@]}" wineboot -i >"$work/wineboot.txt" 2>&1 || true
status=0
(cd "$work/unpacked" && "${clean_environment[@]}" "${wine[@]}" "$unpacked/vopxi-kit.exe" "${arguments[@]}") \
    >"$work/run.txt" 2>&1 </dev/null || status=$?
tr -d '\r' <"$work/run.txt"
echo "conformanceKit: vopxi-kit exited with $status"

if [ -n "$faulty" ]; then
    python3 "$check" --report "$work/report.xml" --exit-status "$status" --output "$work/run.txt" \
        --fails discoveryCasesTests AbsentInterfacesAndOtherClassesAreNotSeen
else
    python3 "$check" --report "$work/report.xml" --exit-status "$status" --output "$work/run.txt" \
        --manifest "$unpacked/manifest.json" --system wine --module "$unpacked/vopxilur.dll"
fi
