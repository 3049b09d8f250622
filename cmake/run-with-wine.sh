#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build tree's own.
# Usage: run-with-wine.sh PREFIX [--gtest] PROGRAM [ARGUMENTS...]
#        run-with-wine.sh PREFIX --stop      ends the prefix's server (after its running programs)
#        run-with-wine.sh PREFIX --remove    the same, then removes the prefix
# The prefix is created on first use; concurrent first uses wait for one another.
# --gtest: PROGRAM is a GoogleTest program, which passes only when it exits with 0, printed its
# summary line and no thread of it ended on an unhandled exception: under Wine a thread whose
# stack overflows ends alone, the process going on (or exiting with 0), and only Wine's message
# on standard error tells.
#
# One Wine server per prefix stays up between the programs of a test run, with Wine's services
# (started here, with nothing of ours for standard input and output). Without it each program
# that finds no server starts one and the services, these inherit the program's standard
# output, and a caller reading that output through a pipe waits until the server ends, 3
# seconds after the program.
# The server never ends by itself: Wine's own delay (wineserver -p N) ends it at a moment of
# its own, and a program that starts then is accepted but loses its server before or while it
# runs (it exits with 1 or 0 having done nothing, or its registry calls fail). Instead a keeper
# (this script with --keep, one per prefix) ends it once no program started here has run in the
# prefix for VOPXILUR_WINE_PERSISTENCE seconds (15), and only while it holds the prefix's locks:
#   PREFIX.lock    held while a program is started and while the server is ended;
#   PREFIX.users   held shared by every running program, exclusively by whoever ends the
#                  server (so that it waits for them); its time is that of the last start or end;
#   PREFIX.keeper  held by the keeper for as long as it runs.
# None of the programs, the server or the services inherits a lock.
set -euo pipefail
# Wine as Debian builds it has no preloader to reserve the low addresses every Wine process needs
# before its libraries are mapped: with address space layout randomisation a process now and then
# finds the shared user data's fixed address taken ("failed to map the shared user data") and
# does not start (its parent's CreateProcess fails with error 1359, a program run from here exits
# without a word). Without randomisation every run has the same layout, in which those addresses
# stay free: this script, and so the server, the keeper and every Wine process they start, runs
# with ADDR_NO_RANDOMIZE (0x0040000), as setarch -R sets it.
if (((0x$(cat /proc/$$/personality) & 0x0040000) == 0)); then
    exec setarch "$(uname -m)" -R "$0" "$@"
fi
prefix=$1
shift
mode=run
gtest=false
case "${1:-}" in
    --gtest) gtest=true; shift ;;
    --stop | --remove | --keep) mode=${1#--}; shift ;;
esac
wine=${VOPXILUR_WINE:-/usr/lib/wine/wine64}
wineserver=${VOPXILUR_WINESERVER:-/usr/lib/wine/wineserver}
persistence=${VOPXILUR_WINE_PERSISTENCE:-15}
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the tests need neither, and there is no network to fetch them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$(dirname "$prefix")"

# server_folder DEVICE-AND-INODE: the name of Wine's folder of the server of a prefix folder.
server_folder() {
    local device inode
    read -r device inode <<<"$1"
    printf 'server-%x-%x' "$device" "$inode"
}
# server_processes FOLDER: the processes of Wine servers working in that folder of Wine's.
server_processes() {
    local pid
    for pid in $(pgrep -u "$(id -u)" wineserver || true); do
        if [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$1" ]]; then
            echo "$pid"
        fi
    done
}

# end_server: with PREFIX.lock held, waits for the running programs and ends the server, which
# saves the registry as it ends; `wineserver -w` returns once it has.
end_server() {
    exec 8>>"$prefix.users"
    flock -x 8
    "$wineserver" -k </dev/null >/dev/null 2>&1 7>&- 8>&- 9>&- || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 7>&- 8>&- 9>&-
}

case $mode in
    keep)
        # Fd 7 holds PREFIX.keeper, taken by the caller before it started this. Should the prefix
        # be removed under it (rm -rf build) or replaced by another folder, the old folder's
        # server, which wineserver -k no longer finds, is ended by its process, noted while the
        # prefix still stood (Wine names a server's folder after the prefix's device and inode,
        # and a new folder may get the old inode: the name no longer tells the old server from
        # the new prefix's); a new prefix at the path is kept from then on. All of it with
        # PREFIX.lock held, so that no program starts meanwhile.
        prefix_id=$(stat -c '%d %i' "$prefix")
        servers=$(server_processes "$(server_folder "$prefix_id")")
        while sleep 1; do
            if ! { exec 9>"$prefix.lock"; } 2>/dev/null; then
                now=""
            else
                flock 9
                now=$(stat -c '%d %i' "$prefix" 2>/dev/null || true)
                if [ -z "$now" ] && [ -e "$prefix" ]; then
                    # stat did not answer (a fork that failed under load): nothing is known.
                    exec 9>&-
                    continue
                fi
            fi
            if [ "$now" != "$prefix_id" ]; then
                for pid in $servers; do
                    if [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$(server_folder "$prefix_id")" ]]; then
                        kill "$pid" 2>/dev/null || true
                    fi
                done
                if [ -z "$now" ]; then
                    exit 0
                fi
                prefix_id=$now
            fi
            servers=$(server_processes "$(server_folder "$prefix_id")")
            exec 8>>"$prefix.users"
            if flock -n -x 8; then
                idle=$(($(date +%s) - $(stat -c %Y "$prefix.users")))
                if [ "$idle" -ge "$persistence" ]; then
                    end_server
                    exit 0
                fi
            fi
            exec 8>&- 9>&-
        done
        ;;
    stop | remove)
        exec 9>"$prefix.lock"
        flock 9
        end_server
        if [ "$mode" = remove ]; then
            rm -rf -- "$prefix"
            if [ -e "$prefix" ]; then
                echo "run-with-wine: could not remove the Wine prefix $prefix" >&2
                exit 1
            fi
        fi
        exit 0
        ;;
esac

exec 9>"$prefix.lock"
flock 9
exec 7>"$prefix.keeper"
if flock -n 7 || [ ! -f "$prefix/system.reg" ]; then
    # No keeper (the server, if any, is not one started here, and may end at any moment), or
    # the prefix was removed without --remove: a server still running for it would serve
    # another prefix's registry, should the new folder get the old one's inode.
    end_server
    if [ ! -f "$prefix/system.reg" ]; then
        "$wine" wineboot -i </dev/null >/dev/null 2>&1 7>&- 8>&- 9>&- || true
        "$wineserver" -w 7>&- 8>&- 9>&-
        if [ ! -f "$prefix/system.reg" ]; then
            echo "run-with-wine: could not create the Wine prefix $prefix" >&2
            exit 1
        fi
    fi
fi
# A server that stays until it is ended (-p without a delay), started when there is none.
if "$wineserver" -p </dev/null >/dev/null 2>&1 7>&- 8>&- 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 7>&- 8>&- 9>&- || true
fi
if flock -n 7; then
    # The keeper gets fd 7 and its lock with it; it runs in a session of its own, away from the
    # caller's output.
    setsid -f "$0" "$prefix" --keep </dev/null >/dev/null 2>&1 8>&- 9>&-
fi
exec 7>&-
exec 8>>"$prefix.users"
flock -s 8
touch "$prefix.users"
exec 9>&-

# The program, holding PREFIX.users shared until it ends.
status=0
if ! $gtest; then
    "$wine" "$@" 8>&- || status=$?
    touch "$prefix.users"
    exit "$status"
fi
# The program's output goes to files, not through pipes: the Wine services it may start keep
# what they inherit open, and a pipe would not end before they do.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# The server the program runs on, to say so should it end under the program.
server=$(server_processes "$(server_folder "$(stat -c '%d %i' "$prefix")")" | head -n 1)
"$wine" "$@" >"$out" 2>"$err" 8>&- || status=$?
touch "$prefix.users"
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
    if [ -n "$server" ] && { [ ! -e "/proc/$server/stat" ] || [ "$(cut -d' ' -f3 "/proc/$server/stat")" = Z ]; }; then
        echo "run-with-wine: the Wine server of $prefix (process $server) ended while it ran" >&2
    fi
    exit 1
fi
