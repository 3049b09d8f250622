#!/usr/bin/env bash
# scripts/buildinfo.sh, in a git repository made here that holds a copy of it:
#   the commit line is "commit <sha>" for a tree as committed, and "commit <sha> (with changes
#   not committed)" for one with changes, staged or not;
#   --compare, a table of BUILDINFO pairs, each compared both ways: the same files agree; a
#   package's version changed, a package left out of one, a package only in one, an
#   interpreter changed: each is named, status 1; a BUILDINFO against the machine it was made
#   on agrees, a changed one does not;
#   refused: no SOURCE_DATE_EPOCH (status 1), --compare without a readable file or with three
#   (status 2, the usage).
# Usage: checkBuildinfo.sh WORK SOURCE
set -euo pipefail
work=$1
source=$2
# shellcheck source=tests/release/fixtures.sh
. "$(dirname "$0")/fixtures.sh"
rm -rf "$work"
mkdir -p "$work/repo/scripts"
cp -- "$source/scripts/buildinfo.sh" "$work/repo/scripts/"
repo=$work/repo
git() {
    command git -C "$repo" -c user.name=checkBuildinfo -c user.email=checkBuildinfo@invalid "$@"
}
git init -q
echo one >"$repo/file"
git add file scripts/buildinfo.sh
git commit -q -m one
commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH=1700000000

# commit_line WHY EXPECTED: buildinfo.sh's commit line is EXPECTED.
commit_line() {
    local line
    line=$("$repo/scripts/buildinfo.sh" | grep '^commit ') || fail "$1: buildinfo.sh wrote no commit line"
    [ "$line" = "$2" ] || fail "$1: buildinfo.sh says '$line', not '$2'"
    echo "$1: $line"
}
commit_line "as committed" "commit $commit"
echo two >"$repo/file"
commit_line "a change not staged" "commit $commit (with changes not committed)"
git add file
commit_line "a change staged" "commit $commit (with changes not committed)"
git commit -q -m two
commit_line "committed again" "commit $(git rev-parse HEAD)"

# The pairs: a BUILDINFO made here, and copies changed in one line each.
made=$work/BUILDINFO
"$repo/scripts/buildinfo.sh" >"$made"
{ grep -q '^package cmake ' "$made" && grep -q '^interpreter bash ' "$made"; } ||
    fail "the BUILDINFO made here has no cmake or no bash line:
$(cat "$made")"
cmake_version=$(sed -n 's/^package cmake //p' "$made")
sed 's/^package cmake .*/package cmake 0.0.1-other/' "$made" >"$work/version"
grep -v '^package wixl ' "$made" >"$work/without"
printf 'package vopxilur-other-tool 1.0-1\n' | cat "$made" - >"$work/extra"
sed 's/^interpreter bash .*/interpreter bash \/opt\/bash (no Debian package) GNU bash, version 0/' "$made" >"$work/interpreter"
# compares FIRST SECOND STATUS TEXT: buildinfo.sh --compare FIRST SECOND has STATUS and says TEXT.
compares() {
    local status=0 output
    output=$("$repo/scripts/buildinfo.sh" --compare "$1" ${2:+"$2"} 2>&1) || status=$?
    if [ "$status" -ne "$3" ] || ! grep -q -F -e "$4" <<<"$output"; then
        fail "buildinfo.sh --compare ${1##*/} ${2##*/}: status $status, not $3, or no '$4' in:
$output"
    fi
    echo "--compare ${1##*/} ${2##*/}: $(grep -F -e "$4" <<<"$output")"
}
compares "$made" "$made" 0 "toolchain: the same in $made and in $made"
compares "$made" "" 0 "toolchain: the same in $made and here"
compares "$work/version" "" 1 "toolchain differs: package cmake 0.0.1-other in $work/version, $cmake_version here"
for pair in "version|package cmake 0.0.1-other|package cmake $cmake_version" \
    "without|package wixl is not listed|package wixl $(sed -n 's/^package wixl //p' "$made")" \
    "extra|package vopxilur-other-tool 1.0-1|package vopxilur-other-tool is not listed" \
    "interpreter|interpreter bash /opt/bash (no Debian package) GNU bash, version 0|interpreter bash $(sed -n 's/^interpreter bash //p' "$made")"; do
    IFS='|' read -r name changed original <<<"$pair"
    # The changed file first, then the one made here: each names the line of its own file.
    compares "$work/$name" "$made" 1 "toolchain differs: $changed"
    compares "$made" "$work/$name" 1 "toolchain differs: $original"
done

# Refused: no SOURCE_DATE_EPOCH; --compare without a readable BUILDINFO, or with too many.
for refused in "1|buildinfo.sh: SOURCE_DATE_EPOCH is not set|env -u SOURCE_DATE_EPOCH $repo/scripts/buildinfo.sh" \
    "2|usage: buildinfo.sh --compare|$repo/scripts/buildinfo.sh --compare $work/missing" \
    "2|usage: buildinfo.sh --compare|$repo/scripts/buildinfo.sh --compare $made $made $made"; do
    IFS='|' read -r expected text command <<<"$refused"
    status=0
    output=$($command 2>&1) || status=$?
    if [ "$status" -ne "$expected" ] || ! grep -q -F -e "$text" <<<"$output"; then
        fail "$command: status $status, not $expected, or no '$text' in: $output"
    fi
    echo "refused ($status): $output"
done
echo "checkBuildinfo.sh: passed"
