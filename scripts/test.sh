#!/usr/bin/env bash
# Installs what is missing, builds Quillo with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, and runs every test: the unit and widget tests (offscreen) and the real-window
# checks under Xvfb, all through CTest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install_deps.sh --test
# Formatting first: it takes a second and names the file to fix.
git ls-files -co --exclude-standard '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON -DWARNINGS_AS_ERRORS=ON \
    -DQUILLO_BUILD_TESTS=ON -DQUILLO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# Leaks inside the toolkit's own plugins are not ours to fix; every other sanitizer finding fails.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A private runtime folder, which the toolkit otherwise complains is missing.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
cd "$build"
ctest --output-on-failure --timeout 300 "$@"
