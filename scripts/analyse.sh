#!/usr/bin/env bash
# Static analysis of every program and test source, in one build directory (build/analyse):
# clazy (Qt's own checks, as the compiler) and clang-tidy (.clang-tidy, beside each compile).
# It names each file as its analysis starts ("[12/48] src/documents/files/file_io.cpp"). Any finding of
# either fails, and the findings are printed; otherwise it ends with one line.
# The build is incremental: a second run analyses only what changed. clang-tidy runs before each
# compile, so a file's clazy findings show once its clang-tidy findings are fixed.
# scripts/test.sh calls it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=build/analyse

# clazy: levels 0, 1 and 2, minus one noisy check, plus the manual checks that catch real faults.
#   no-qstring-allocations: it wants QStringLiteral/QLatin1String for every literal, including those
#     passed once to a dialog or a label; it flags style, not faults, and drowns everything else.
#   assert-with-side-effects: a Q_ASSERT whose condition does work vanishes in release builds.
#   detaching-member, container-inside-loop: hidden copies of a container.
#   isempty-vs-count, unneeded-cast, use-arrow-operator-instead-of-data: plain clean-ups.
#   heap-allocated-small-trivial-type: a unique_ptr where a value would do (non-QObject data is
#     held by value).
#   raw-environment-function: getenv/putenv instead of Qt's, which Windows needs for non-ASCII.
#   signal-with-return-value, qproperty-type-mismatch, unexpected-flag-enumerator-value,
#   qhash-with-char-pointer-key, qvariant-template-instantiation, qstring-varargs, tr-non-literal:
#     each a known way to get silently wrong behaviour from the toolkit.
# Left out among the manual ones: reserve-candidates and qrequiredresult-candidates (suggestions,
# not faults), use-chrono-in-qtimer (style), qt-keywords (QT_NO_KEYWORDS already enforces it),
# the Qt 4/5 → 6 porting checks, jni-signatures, ifndef-define-typo (headers use #pragma once).
clazy_checks=level0,level1,level2,no-qstring-allocations
clazy_checks+=,assert-with-side-effects,detaching-member,container-inside-loop,isempty-vs-count
clazy_checks+=,unneeded-cast,use-arrow-operator-instead-of-data,heap-allocated-small-trivial-type
clazy_checks+=,raw-environment-function,signal-with-return-value,qproperty-type-mismatch
clazy_checks+=,unexpected-flag-enumerator-value,qhash-with-char-pointer-key
clazy_checks+=,qvariant-template-instantiation,qstring-varargs,tr-non-literal

for tool in clazy clang-tidy-14; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install_deps.sh --test" >&2; exit 1; }
done

start=$SECONDS
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clazy \
    "-DCMAKE_CXX_FLAGS=-Xclang -plugin-arg-clazy -Xclang $clazy_checks" \
    "-DCMAKE_CXX_CLANG_TIDY=clang-tidy-14;--quiet" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DWARNINGS_AS_ERRORS=ON -DQUILLO_BUILD_TESTS=ON -DQUILLO_BUILD_BENCH=OFF \
    >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log" >&2; exit 1; }

# The code moc generates in this folder (mocs_compilation.cpp) is not ours to analyse; clang-tidy
# takes the nearest .clang-tidy above a source, and refuses to run with no check at all, so this
# one enables a single check that cannot fire on a file of #include lines.
cat >"$build/.clang-tidy" <<'EOF'
Checks: '-*,readability-braces-around-statements'
EOF

# A change of the clang-tidy rules re-analyses everything (a change of the clazy checks does so by
# itself: they are part of the compile flags).
rules=$(git ls-files -co --exclude-standard '.clang-tidy' '*/.clang-tidy' | LC_ALL=C sort | xargs cat | sha256sum)
if [[ "$(cat "$build/tidy-rules.sha256" 2>/dev/null)" != "$rules" ]]; then
    cmake --build "$build" --target clean >/dev/null
    echo "$rules" >"$build/tidy-rules.sha256"
fi

log=$build/analyse.log
# The number of files to analyse: every one on a first run (or after a change of the rules),
# otherwise those make's dry run would compile. The dry run needs the headers each file included
# last time, which each target's "depend" step gathers from the compiler's files at the start of
# a build: run those steps first (the build would run them anyway). It cannot foresee moc's
# output changing, so the count may fall short by one.
if find "$build" -name '*.o' -print -quit | grep -q .; then
    (cd "$build" && find . -path '*/CMakeFiles/*.dir/build.make' -printf '%P\n' | while read -r makefile; do
        make -s -f "$makefile" "${makefile%/build.make}/depend" >/dev/null
    done)
    count=$(cmake --build "$build" -- -n -k 2>/dev/null | grep -c 'Building CXX object' || true)
else
    count=$(grep -c '"file":' "$build/compile_commands.json")
fi
# One file per core, as far as memory allows (scripts/jobs.sh).
jobs=$(scripts/jobs.sh 1024)
if ((count == 0)); then
    echo "Nothing changed since the last analysis."
else
    echo "Analysing $count files, $jobs at a time (the whole output goes to $log):"
fi
if ! scripts/build_progress.sh --log "$log" --total "$count" "$build" \
    cmake --build "$build" --parallel "$jobs" -- -k; then
    echo "Static analysis found problems (full log: $log):" >&2
    # The diagnostics with their context; the build's progress lines left out.
    grep -v -E '^\[ *[0-9]+%\]|^g?make(\[[0-9]+\])?: |warnings? generated\.$' "$log" >&2 || true
    exit 1
fi
echo "clang-tidy and clazy: no findings ($((SECONDS - start)) s)"
