#!/usr/bin/env bash
# What make dist does before it builds anything, run as a vendor runs it (the Makefile's dist
# target, in a tree of its own with this build as the release preset "probe"):
#   a run that fails in the release builds' tests leaves nothing in build/dist, not even what
#   an earlier release left there;
#   SIGN_FROM naming a folder that does not exist, relative to where make runs, or one without
#   the published zip and MSI, stops make dist at once, naming the folder as given.
# (A relative SIGN_FROM that holds the published release: releaseDist.)
# Usage: checkDistStart.sh WORK=<folder> SOURCE=<the project> BUILD=<this build>
set -euo pipefail
WORK="" SOURCE="" BUILD=""
for setting in "$@"; do
    case ${setting%%=*} in
    WORK | SOURCE | BUILD) printf -v "${setting%%=*}" '%s' "${setting#*=}" ;;
    *) echo "checkDistStart: unknown setting $setting" >&2; exit 2 ;;
    esac
done
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
rm -rf "$WORK"
tree=$WORK/tree
mkdir -p "$tree/build"
ln -s "$SOURCE/Makefile" "$SOURCE/scripts" "$tree/"
ln -s "$BUILD" "$tree/build/probe"
make_program=$(command -v make)

# dist RECIPE SETTING=VALUE...: make dist in the tree with the probe preset's recipe; its status in
# $status and all it printed in $output.
dist() {
    local recipe=$1
    shift
    status=0
    output=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL "$make_program" -C "$tree" --no-print-directory \
        --eval "preset-probe: ; @$recipe" dist RELEASE_PRESETS=probe "$@" 2>&1) || status=$?
}

# An earlier release in build/dist, then a run whose tests fail.
mkdir -p "$tree/build/dist/symbols"
echo "another vendor's release" >"$tree/build/dist/vopxilur-1.0.9-win64.zip"
echo "its sums" >"$tree/build/dist/SHA256SUMS"
dist "echo 'the release tests failed' >&2; exit 1"
[ "$status" -ne 0 ] || fail "make dist went on after the release tests failed:
$output"
grep -q -F "the release tests failed" <<<"$output" || fail "make dist did not run the release tests first:
$output"
[ ! -e "$tree/build/dist" ] || fail "after a make dist that failed in its tests, build/dist still holds: $(cd "$tree/build/dist" && find . | sort | tr '\n' ' ')"
echo "a make dist that failed in its tests left no build/dist (an earlier release's files were in it)"

# SIGN_FROM that names no folder, relative to the tree, and one without the published files.
dist true SIGN_FROM=published
[ "$status" -ne 0 ] || fail "make dist SIGN_FROM=published went on without the folder:
$output"
said="make dist: SIGN_FROM=published: no such folder (from $tree)"
grep -qxF "$said" <<<"$output" || fail "make dist SIGN_FROM=published without the folder did not say
$said
but
$output"
[ ! -e "$tree/build/dist" ] || fail "make dist SIGN_FROM=published without the folder made build/dist"
echo "$said"
mkdir -p "$tree/published"
echo "a checksum" >"$tree/published/SHA256SUMS"
dist true SIGN_FROM=published
said="make dist: SIGN_FROM=published: the folder holds 0 zip and 0 MSI files, not the release's zips and its one MSI (the release as published)"
if [ "$status" -eq 0 ] || ! grep -qxF "$said" <<<"$output"; then
    fail "make dist SIGN_FROM=published with no zip and no MSI gave $status and did not say
$said
but
$output"
fi
echo "$said"
