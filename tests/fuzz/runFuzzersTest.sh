#!/usr/bin/env bash
# runFuzzersTest.sh RUN_FUZZERS WORK_DIR
# fuzz/run-fuzzers.sh against stand-in fuzzers (scripts that print what libFuzzer prints and end
# as told): it must report each one's executions, rate and edges, and fail when any fuzzer
# exits with a failure, leaves a finding or prints no final statistics, also when the others
# are fine.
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
# expect NAME WANTED_STATUS(0|1) PATTERN: runs the runner on a good fuzzer and NAME.
expect() {
    printf 'goodFuzzer\n%s\n' "$1" > "$work/fuzz/fuzzers.txt"
    status=0
    output=$(FUZZ_SECONDS=1 "$runner" "$work" 2>&1) || status=$?
    if [ "$status" -ne "$2" ] || ! grep -q -- "$3" <<< "$output"; then
        echo "FAILED: $1: exit status $status (wanted $2), output:"
        echo "$output"
        failures=$((failures + 1))
    fi
}

fakeFuzzer goodFuzzer 0 yes no
fakeFuzzer otherGoodFuzzer 0 yes no
fakeFuzzer failingFuzzer 1 yes no
fakeFuzzer findingFuzzer 0 yes yes
fakeFuzzer silentFuzzer 0 no no
fakeFuzzer crashingFuzzer 1 no yes

expect otherGoodFuzzer 0 "== otherGoodFuzzer: 1234 executions in 1 s, 617 per second, 42 edges, corpus 0 inputs, 0 findings"
expect failingFuzzer 1 "failed: exit status 1"
expect findingFuzzer 1 "1 findings"
expect silentFuzzer 1 "== silentFuzzer: ? executions"
expect crashingFuzzer 1 "== crashingFuzzer: ? executions in 1 s, ? per second, ? edges, corpus 0 inputs, 1 findings"
[ "$failures" -eq 0 ]
