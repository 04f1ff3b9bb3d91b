#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, and runs each for its share of QUILLO_FUZZ_SECONDS
# (60 by default), starting from a copy of its corpus (tests/fuzz/corpus/<target>/), so the
# repository's corpus stays as it is. A crash, a broken invariant, a sanitizer finding, a leak, a
# slow input (over 10 s) or a memory blow-up (over 1 GB) fails: the end of the target's output
# (the report) is printed, and the whole output and the input that did it are kept under
# build/fuzz/findings/<target>/. It shows the build's progress, then names each target with its
# time as it starts and gives its count of inputs when it ends. scripts/test.sh calls it.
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
scripts/build_progress.sh "$build" cmake --build "$build" --target "${targets[@]}" --parallel 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Leaks count; the report of a crash names the code, not only addresses.
export ASAN_OPTIONS=detect_leaks=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
seconds=$(( total / ${#targets[@]} ))
(( seconds >= 1 )) || seconds=1
status=0
for target in "${targets[@]}"; do
    corpus=tests/fuzz/corpus/$target
    [[ -d "$corpus" ]] || { echo "$target: no seed corpus in $corpus" >&2; status=1; continue; }
    mkdir -p "$work/$target/corpus" "$work/$target/found"
    cp "$corpus"/* "$work/$target/corpus/"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1
             -artifact_prefix="$work/$target/found/")
    [[ -f tests/fuzz/$target.dict ]] && options+=(-dict="tests/fuzz/$target.dict")
    log=$work/$target/log
    echo "$target: fuzzing for ${seconds} s from $(find "$corpus" -type f | wc -l) seed inputs"
    if "$build/tests/fuzz/$target" "${options[@]}" "$work/$target/corpus" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "$target: ${runs:-?} inputs in ${seconds} s, no failure"
    else
        status=1
        mkdir -p "$build/findings/$target"
        cp "$work/$target/found"/* "$log" "$build/findings/$target/" 2>/dev/null || true
        echo "$target FAILED; the end of libFuzzer's output:" >&2
        tail -n 60 "$log" >&2
        echo "The input and the whole output are kept in $build/findings/$target/; once the fault is" >&2
        echo "fixed, add the input to $corpus/ (and, for a real bug, a row to the matching test)." >&2
    fi
done
exit "$status"
