#!/usr/bin/env bash
# Prints how many jobs may run side by side: one per core, but no more than the memory available
# now holds at MB_PER_JOB megabytes each, nor than QUILLO_JOBS when that is set (on a machine
# shared with other work), and at least one.
# Usage: scripts/jobs.sh MB_PER_JOB
#
# scripts/test.sh (its builds and CTest), scripts/analyse.sh, scripts/fuzz.sh and
# tests/install_test.sh use it, at 1 GB a job: the analysis of one file by clang-tidy and clazy took
# at most 0.42 GB here, a compile with the sanitizers 0.4 GB, and a fuzz target may take 1 GB before
# libFuzzer stops it.
set -euo pipefail
per_job=${1:?usage: jobs.sh MB_PER_JOB}
cores=$(nproc)
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
jobs=$cores
if [[ -n "$available_kb" ]]; then
    by_memory=$((available_kb / 1024 / per_job))
    ((by_memory < jobs)) && jobs=$by_memory
fi
if [[ "${QUILLO_JOBS:-}" =~ ^[0-9]+$ ]] && ((QUILLO_JOBS < jobs)); then
    jobs=$QUILLO_JOBS
fi
((jobs >= 1)) || jobs=1
echo "$jobs"
