#!/usr/bin/env bash
# Builds the benchmark in Release (build/bench) and runs it in a virtual X server with a D-Bus
# session and its accessibility bus: big documents (open, the window during an open, type, move,
# resize, save), start-up, and the document decoder, each against its baseline, in one table.
# Arguments go to the benchmark: --quick (fewer runs),
# --only startup,open,during,edit,layout,commands,bigedit,line,decode.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts/install_deps.sh --bench
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target quillo_bench
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "$(free -g | awk '/^Mem:/ { print $2 }') GiB RAM"
exec scripts/xvfb_run.sh dbus-run-session -- \
    env QT_QPA_PLATFORM=xcb "$build/bench/quillo_bench" "$@"
