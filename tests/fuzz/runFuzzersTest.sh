#!/usr/bin/env bash
# runFuzzersTest.sh RUN_FUZZERS WORK_DIR
# fuzz/run-fuzzers.sh against stand-in fuzzers (scripts that print what libFuzzer prints, note
# their arguments and end as told): in both settings it must report each one's executions, rate
# and edges, and fail when any fuzzer exits with a failure, leaves a finding or prints no final
# statistics, also when the others are fine; the campaign keeps what earlier runs found and runs
# for FUZZ_SECONDS, the smoke run starts from an emptied folder with a fixed seed and its number
# of runs, and both give the fuzzers the same limits.
set -euo pipefail
runner=$1 work=$2
rm -rf "$work"
mkdir -p "$work/fuzz"

# fakeFuzzer NAME EXIT_STATUS STATS(yes|no: neither progress lines nor statistics) FINDING(yes|no)
fakeFuzzer() {
    cat > "$work/fuzz/$1" <<SCRIPT
#!/usr/bin/env bash
for argument in "\$@"; do
    case "\$argument" in -artifact_prefix=*) prefix=\${argument#-artifact_prefix=} ;; esac
done
echo "\$*" > "\${prefix}../arguments"
if [ "$4" = yes ]; then echo crash > "\${prefix}crash-1"; fi
if [ "$3" = yes ]; then
    echo "#100	NEW    cov: 40 ft: 45 corp: 2/8b lim: 4 exec/s: 0 rss: 30Mb"
    echo "#1234	DONE   cov: 42 ft: 50 corp: 3/10b lim: 4 exec/s: 617 rss: 30Mb"
    echo "stat::number_of_executed_units: 1234"
    echo "stat::average_exec_per_sec:     617"
fi
exit $2
SCRIPT
    chmod +x "$work/fuzz/$1"
}

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
# expect SETTING NAME WANTED_STATUS(0|1) PATTERN: runs the runner on a good fuzzer and NAME, as
# a campaign (SETTING "campaign") or a smoke run of 7 (SETTING "smoke").
expect() {
    printf 'goodFuzzer\n%s\n' "$2" > "$work/fuzz/fuzzers.txt"
    status=0
    if [ "$1" = smoke ]; then
        output=$("$runner" --smoke 7 "$work" goodFuzzer "$2" 2>&1) || status=$?
    else
        output=$(FUZZ_SECONDS=1 "$runner" "$work" 2>&1) || status=$?
    fi
    if [ "$status" -ne "$3" ] || ! grep -q -- "$4" <<< "$output"; then
        fail "$1 $2: exit status $status (wanted $3), output:"
        echo "$output"
    fi
}

fakeFuzzer goodFuzzer 0 yes no
fakeFuzzer otherGoodFuzzer 0 yes no
fakeFuzzer failingFuzzer 1 yes no
fakeFuzzer findingFuzzer 0 yes yes
fakeFuzzer silentFuzzer 0 no no
fakeFuzzer crashingFuzzer 1 no yes

for setting in campaign smoke; do
    if [ "$setting" = smoke ]; then budget="of 7"; else budget="in 1 s"; fi
    expect $setting otherGoodFuzzer 0 \
        "== otherGoodFuzzer: 1234 executions $budget, 617 per second, 42 edges, corpus 0 inputs, 0 findings"
    expect $setting failingFuzzer 1 "failed: exit status 1"
    expect $setting findingFuzzer 1 "1 findings"
    expect $setting silentFuzzer 1 "== silentFuzzer: ? executions"
    expect $setting crashingFuzzer 1 \
        "== crashingFuzzer: ? executions $budget, ? per second, ? edges, corpus 0 inputs, 1 findings"
done

# What each setting gives the fuzzer, and what it keeps of the runs before.
for setting in long smoke; do
    mkdir -p "$work/fuzz/$setting/goodFuzzer/corpus"
    echo earlier > "$work/fuzz/$setting/goodFuzzer/corpus/earlier"
done
FUZZ_SECONDS=3 "$runner" "$work" goodFuzzer > /dev/null
"$runner" --smoke 7 "$work" goodFuzzer > /dev/null
campaign=$(cat "$work/fuzz/long/goodFuzzer/arguments")
smoke=$(cat "$work/fuzz/smoke/goodFuzzer/arguments")
grep -q -- "-max_total_time=3 " <<< "$campaign" || fail "the campaign ran with $campaign"
grep -q -- "-seed=1 -runs=7 " <<< "$smoke" || fail "the smoke run ran with $smoke"
limits=${campaign#*-max_total_time=3 }
smoke_limits=${smoke#*-runs=7 }
[ "${limits%%-artifact_prefix=*}" = "${smoke_limits%%-artifact_prefix=*}" ] ||
    fail "different limits: campaign $campaign, smoke $smoke"
[ -f "$work/fuzz/long/goodFuzzer/corpus/earlier" ] || fail "the campaign lost the corpus of earlier runs"
[ ! -e "$work/fuzz/smoke/goodFuzzer/corpus/earlier" ] || fail "the smoke run kept an earlier run's corpus"
[ "$failures" -eq 0 ]
