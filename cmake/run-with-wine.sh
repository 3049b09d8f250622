#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build tree's own.
# Usage: run-with-wine.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix is created on first use; concurrent first uses wait for one another.
set -euo pipefail
prefix=$1
shift
wine=${VOPXILUR_WINE:-/usr/lib/wine/wine64}
wineserver=${VOPXILUR_WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the tests need neither, and there is no network to fetch them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            "$wine" wineboot -i >/dev/null 2>&1 || true
            "$wineserver" -w
        fi
        if [ ! -f "$prefix/system.reg" ]; then
            echo "run-with-wine: could not create the Wine prefix $prefix" >&2
            exit 1
        fi
    ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
