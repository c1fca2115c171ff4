#!/usr/bin/env bash
# Builds the libFuzzer target for the stake parser (clang, the fuzz preset) and
# runs it for a bounded time, FUZZ_SECONDS (60 unless set). The fuzzer works on
# a copy of the seed corpus and the kept regression inputs inside build/fuzz,
# so nothing in the repository changes. Exits non-zero when the fuzzer finds a
# crash, a sanitizer error or a disagreement between the two stake readers.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
fuzzer=$build/tests/fuzz/fuzz_wholenumber

cmake --preset fuzz
cmake --build --preset fuzz

# A fresh working corpus every run: what one run grew is not carried into the next.
work=$build/run
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp tests/fuzz/corpus/* "$work/corpus/"
find tests/fuzz/regressions -maxdepth 1 -type f ! -name '.*' -exec cp {} "$work/corpus/" \;

echo "Fuzzing the stake parser for ${seconds} s"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict=tests/fuzz/wholenumber.dict -artifact_prefix="$work/artifacts/" \
    "$work/corpus" >"$work/fuzz.log" 2>&1 </dev/null || status=$?

# libFuzzer's own log is long; its closing lines and any report are what matter.
grep -E '^(#[0-9]+[[:space:]]+DONE|==[0-9]+==|SUMMARY|stake readers disagree|Done [0-9]+ runs)' "$work/fuzz.log" || true
executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log")
echo "Executed inputs: ${executed:-unknown} (full log: $work/fuzz.log)"

if ((status != 0)); then
    tail -n 40 "$work/fuzz.log"
    echo
    echo "The fuzzer failed (exit $status). The input that broke it:"
    found=0
    for input in "$work"/artifacts/*; do
        [[ -e $input ]] || continue
        found=1
        echo "  $input"
        echo "    replay:  $fuzzer $input"
    done
    ((found)) || echo "  (none written; see the log above)"
    echo "Keep it as a regression case: copy it to tests/fuzz/regressions/ under a name"
    echo "that says what it checks; tst_fuzzcorpus then replays it in every build."
    exit 1
fi
