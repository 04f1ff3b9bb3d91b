#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, and fuzzes for QUILLO_FUZZ_SECONDS (60 by default):
# the targets run side by side, as many at a time as there are cores (and memory, 1 GB each:
# scripts/jobs.sh), each for its share of that time when they cannot all run at once. Each starts
# from a copy of its corpus (tests/fuzz/corpus/<target>/), so the repository's corpus stays as it
# is. A crash, a broken invariant, a sanitizer finding, a leak, a slow input (over 10 s) or a memory
# blow-up (over 1 GB) fails: the end of the target's output (the report) is printed, and the whole
# output and the input that did it are kept under build/fuzz/findings/<target>/. It shows the
# build's progress, then names each target with its time as it starts and gives its count of
# inputs when it ends. scripts/test.sh calls it.
#
# Usage: scripts/fuzz.sh [TARGET...]     (default: every target)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=build/fuzz
total=${QUILLO_FUZZ_SECONDS:-60}

command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/install_deps.sh --test" >&2; exit 1; }

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for source in tests/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -g" \
    -DWARNINGS_AS_ERRORS=ON -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_FUZZ=ON >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log" >&2; exit 1; }
jobs=$(scripts/jobs.sh 1024)
scripts/build_progress.sh "$build" cmake --build "$build" --target "${targets[@]}" --parallel "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Leaks count; the report of a crash names the code, not only addresses.
export ASAN_OPTIONS=detect_leaks=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Rounds of at most $jobs targets side by side share the time.
rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
seconds=$(( total / rounds ))
(( seconds >= 1 )) || seconds=1

# fuzz TARGET: runs it for $seconds s; its status goes to $work/TARGET/status.
fuzz() {
    local target=$1 status=0
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1
                   -artifact_prefix="$work/$target/found/")
    [[ -f tests/fuzz/$target.dict ]] && options+=(-dict="tests/fuzz/$target.dict")
    "$build/tests/fuzz/$target" "${options[@]}" "$work/$target/corpus" >"$work/$target/log" 2>&1 || status=$?
    echo "$status" >"$work/$target/status"
    if ((status == 0)); then
        local runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log")
        echo "$target: ${runs:-?} inputs in ${seconds} s, no failure"
    else
        echo "$target: FAILED (the report follows once every target has ended)"
    fi
}

status=0
running=0
for target in "${targets[@]}"; do
    corpus=tests/fuzz/corpus/$target
    [[ -d "$corpus" ]] || { echo "$target: no seed corpus in $corpus" >&2; status=1; continue; }
    mkdir -p "$work/$target/corpus" "$work/$target/found"
    cp "$corpus"/* "$work/$target/corpus/"
    if ((running == jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    echo "$target: fuzzing for ${seconds} s from $(find "$corpus" -type f | wc -l) seed inputs"
    fuzz "$target" &
    running=$((running + 1))
done
wait

for target in "${targets[@]}"; do
    [[ -f "$work/$target/status" ]] || continue
    [[ "$(cat "$work/$target/status")" == 0 ]] && continue
    status=1
    corpus=tests/fuzz/corpus/$target
    mkdir -p "$build/findings/$target"
    cp "$work/$target/found"/* "$work/$target/log" "$build/findings/$target/" 2>/dev/null || true
    echo "$target FAILED; the end of libFuzzer's output:" >&2
    tail -n 60 "$work/$target/log" >&2
    echo "The input and the whole output are kept in $build/findings/$target/; once the fault is" >&2
    echo "fixed, add the input to $corpus/ (and, for a real bug, a row to the matching test)." >&2
done
exit "$status"
