#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build tree's own.
# Usage: run-with-wine.sh PREFIX [--gtest] PROGRAM [ARGUMENTS...]
# The prefix is created on first use; concurrent first uses wait for one another.
# --gtest: PROGRAM is a GoogleTest program, which passes only when it exits with 0, printed its
# summary line and no thread of it ended on an unhandled exception: under Wine a thread whose
# stack overflows ends alone, the process going on (or exiting with 0), and only Wine's message
# on standard error tells.
set -euo pipefail
prefix=$1
shift
gtest=false
if [ "${1:-}" = --gtest ]; then
    gtest=true
    shift
fi
wine=${VOPXILUR_WINE:-/usr/lib/wine/wine64}
wineserver=${VOPXILUR_WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the tests need neither, and there is no network to fetch them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The prefix is made once, and one Wine server per prefix stays up between the programs of a
# test run, with Wine's services (started here, with nothing of ours for standard input and
# output). Without it each program that finds no server starts one and the services, these
# inherit the program's standard output, and a caller reading that output through a pipe waits
# until the server ends, 3 seconds after the program. The server ends itself once no program
# has run in the prefix for a while. Neither the server nor the services keep the lock.
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        "$wine" wineboot -i >/dev/null 2>&1 || true
        "$wineserver" -w
        if [ ! -f "$prefix/system.reg" ]; then
            echo "run-with-wine: could not create the Wine prefix $prefix" >&2
            exit 1
        fi
    fi
    if "$wineserver" -p"${VOPXILUR_WINE_PERSISTENCE:-15}" </dev/null >/dev/null 2>&1 9>&-; then
        "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$prefix.lock"
if ! $gtest; then
    exec "$wine" "$@"
fi
# The program's output goes to files, not through pipes: the Wine services it may start keep
# what they inherit open, and a pipe would not end before they do.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$@" >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
if grep -q '^wine: Unhandled' "$err"; then
    echo "run-with-wine: a thread of $1 ended on an unhandled exception (above)" >&2
    exit 1
fi
if ! tr -d '\r' <"$out" | grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.$'; then
    echo "run-with-wine: $1 exited with 0 before GoogleTest printed its summary: it ended in the middle of a test" >&2
    exit 1
fi
