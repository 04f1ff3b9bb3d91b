#!/usr/bin/env bash
# Installs what is missing, then checks everything, stopping at the first failure:
#   1. the README's and docs/' links and commands (scripts/check_docs.py), and the formatting of
#      every C++ file (clang-format);
#   2. a build with AddressSanitizer, UndefinedBehaviorSanitizer and warnings as errors, and every
#      test through CTest, side by side: the unit and widget tests (offscreen) and the real-window
#      checks under Xvfb (build/test; arguments go to ctest);
#   3. a Release build with the tests and warnings as errors, built only (build/test-release);
#   4. the Windows build, its packages and every test under Wine (scripts/windows.sh; the first run
#      builds the toolkit for Windows into a cache: see docs/building.md);
#   5. static analysis with clang-tidy and clazy, no finding allowed (scripts/analyse.sh);
#   6. each libFuzzer target for a bounded time, with both sanitizers (scripts/fuzz.sh).
# Usage: scripts/test.sh [--no-windows] [CTEST ARGUMENTS...]   (--no-windows: leaves out step 4)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
windows=1
if [[ "${1:-}" == --no-windows ]]; then
    windows=""
    shift
fi
# Each step names itself with the time since the command started, package installation included.
step() { echo "=== $* (at $SECONDS s)"; }

step "Debian packages: installing what is missing"
scripts/install_deps.sh --test

step "Documentation: links and commands"
scripts/check_docs.py

step "Formatting"
# It takes a second and names the file to fix.
git ls-files -co --exclude-standard '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "Sanitizer build and tests"
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON -DWARNINGS_AS_ERRORS=ON \
    -DQUILLO_BUILD_TESTS=ON -DQUILLO_BUILD_BENCH=ON >/dev/null
scripts/build_progress.sh "$build" cmake --build "$build" --parallel "$(scripts/jobs.sh 1024)"
(
    # Leaks inside the toolkit's own plugins are not ours to fix; every other sanitizer finding fails.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # A private runtime folder, which the toolkit otherwise complains is missing.
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    # CTest shows a test's output once the test has ended. install_deb builds the whole program
    # before its checks; it reports its steps and the build's progress as it goes on this
    # descriptor: this script's own output.
    exec {progress}>&1
    export QUILLO_PROGRESS_FD=$progress
    cd "$build"
    # As many tests at a time as cores and memory allow (1 GB each): each real-window test has an
    # X server, a home and a runtime folder of its own (tests/CMakeLists.txt).
    ctest --output-on-failure --timeout 300 --parallel "$("$root"/scripts/jobs.sh 1024)" "$@"
)

step "Release build with tests"
# Optimised builds compile some templates differently; this one must build too (the packages
# come from it).
cmake -S . -B build/test-release -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON \
    -DQUILLO_BUILD_TESTS=ON -DQUILLO_BUILD_BENCH=ON >/dev/null
scripts/build_progress.sh build/test-release cmake --build build/test-release --parallel "$(scripts/jobs.sh 1024)"

if [[ -n "$windows" ]]; then
    step "Windows build and tests under Wine"
    scripts/windows.sh
fi

step "Static analysis"
scripts/analyse.sh

step "Fuzzing"
scripts/fuzz.sh

step "All checks passed"
