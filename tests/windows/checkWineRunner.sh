#!/usr/bin/env bash
# cmake/run-with-wine.sh, the runner of every Windows program of the tests, in a prefix of this
# test's own:
#   a program's output and exit status come through, and one program's registry write is seen
#   by the next (one server for the prefix);
#   --remove waits for a program still running in the prefix (it ends as it would have), ends
#   the server and removes the prefix: the next program gets a fresh prefix, without the key;
#   after --remove no server of the old prefix is left: its folder of Wine's (named after the
#   prefix's device and inode) is gone.
# Usage: checkWineRunner.sh RUNNER WORK
set -euo pipefail
runner=$1
work=$2
prefix=$work/prefix
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
"$runner" "$prefix" --remove
rm -rf "$work"
mkdir -p "$work"

status=0
printed=$("$runner" "$prefix" cmd /c "echo through& exit 3" </dev/null) || status=$?
if [ "$status" -ne 3 ] || [ "$(tr -d '\r' <<<"$printed")" != through ]; then
    fail "cmd /c \"echo through& exit 3\" gave $status and printed '$printed', not 3 and 'through'"
fi
"$runner" "$prefix" reg add 'HKLM\SOFTWARE\VopxiRunnerTest' /f >/dev/null </dev/null
"$runner" "$prefix" reg query 'HKLM\SOFTWARE\VopxiRunnerTest' >/dev/null ||
    fail "a key written by one program is not there for the next"
echo "output and exit status come through; the next program sees the registry of the one before"

# The server's folder of Wine's, found as the keeper finds it.
read -r device inode < <(stat -c '%d %i' "$prefix")
server_folder=$(printf 'server-%x-%x' "$device" "$inode")
server=""
for pid in $(pgrep -u "$(id -u)" wineserver || true); do
    if [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$server_folder" ]]; then
        server=$pid
    fi
done
[ -n "$server" ] || fail "no Wine server of $prefix runs between its programs"

# A program that runs for a while (ping waits a second between its echoes), then --remove once
# it runs (it holds PREFIX.users).
"$runner" "$prefix" cmd /c "ping -n 3 127.0.0.1 >nul& echo finished" >"$work/long.out" </dev/null &
long=$!
until [ -e "$prefix.users" ] && ! flock -n -x "$prefix.users" true; do
    sleep 0.1
done
"$runner" "$prefix" --remove
[ ! -e "$prefix" ] || fail "--remove left $prefix"
if kill -0 "$long" 2>/dev/null; then
    fail "--remove returned while a program was still running in the prefix"
fi
wait "$long" || fail "the program running during --remove failed ($?)"
[ "$(tr -d '\r' <"$work/long.out")" = finished ] || fail "the program running during --remove printed '$(cat "$work/long.out")'"
# (An ended server that nobody has reaped yet is a zombie: ended all the same.)
if [ -e "/proc/$server/stat" ] && [ "$(cut -d' ' -f3 "/proc/$server/stat")" != Z ]; then
    fail "the server of the removed prefix (process $server) still runs"
fi
echo "--remove waited for the running program, ended the server (process $server) and removed the prefix"

status=0
"$runner" "$prefix" reg query 'HKLM\SOFTWARE\VopxiRunnerTest' >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the prefix made again after --remove still has the key of the removed one"
"$runner" "$prefix" --remove
echo "the prefix made again is fresh"
