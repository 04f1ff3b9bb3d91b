#!/usr/bin/env bash
# Runs a build command (a CMake build driven by make, or cpack) and keeps the terminal informed
# while it works: one compile can take half a minute on a busy machine (longer under clang-tidy),
# and a build that prints nothing for that long looks like a hang. Whenever nothing has been
# printed for 15 s, it prints which files are still being compiled and since when. The exit status
# is the command's.
#
#   build_progress.sh BUILD_DIR COMMAND...
#     Every line of the build's output is shown as it comes (make's "[ 42%] Building CXX object
#     ..." lines are the build's own progress).
#   build_progress.sh --log LOG --total N BUILD_DIR COMMAND...
#     The whole output goes to LOG; the terminal gets one line per file as its compile starts,
#     "[12/48] src/documents/files/file_io.cpp", N being the number of files the build will compile.
#
# scripts/test.sh, scripts/analyse.sh, scripts/fuzz.sh and tests/install_test.sh use it.
set -euo pipefail

log="" total=""
while [[ "${1:-}" == --* ]]; do
    case "$1" in
    --log) log=$2; shift 2 ;;
    --total) total=$2; shift 2 ;;
    *) echo "build_progress.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ $# -ge 2 ]] || { echo "usage: build_progress.sh [--log LOG --total N] BUILD_DIR COMMAND..." >&2; exit 2; }
build=$1
shift

quiet_for=15  # seconds without a line before saying what is still at work
objects=()    # object files whose compile has started, with its start (epoch seconds)
starts=()
done_files=0
last_shown=$SECONDS
last_line=$SECONDS  # when the build's own output last gave a line, and which
last_text=""

show() {
    printf '%s\n' "$1"
    last_shown=$SECONDS
}

# The source a make line "Building CXX object DIR/CMakeFiles/TARGET.dir/PATH.o" compiles, as
# DIR/PATH: src/app/mainwindow.cpp, tests/tst_open.cpp, quillo_core_autogen/mocs_compilation.cpp.
# (A build for Windows names its object files .obj.)
source_of() {
    local object=$1 dir="" rest
    [[ "$object" == */CMakeFiles/* ]] && dir=${object%%CMakeFiles/*}
    rest=${object#*CMakeFiles/*.dir/}
    rest=${rest%.obj}
    printf '%s' "$dir${rest%.o}"
}

forget() {
    local i
    for i in "${!objects[@]}"; do
        [[ "${objects[$i]}" != "$1" ]] || unset 'objects[i]' 'starts[i]'
    done
}

handle() {
    local line=$1
    last_line=$SECONDS
    last_text=$line
    [[ -z "$log" ]] || printf '%s\n' "$line" >>"$log"
    if [[ "$line" =~ Building\ CXX\ object\ ([^ ]+\.o(bj)?)$ ]]; then
        local object=${BASH_REMATCH[1]} now
        printf -v now '%(%s)T' -1
        objects+=("$object")
        starts+=("$now")
        if [[ -n "$log" ]]; then
            done_files=$((done_files + 1))
            # The count given may fall short (a dry run cannot foresee everything a build does).
            ((total >= done_files)) || total=$done_files
            show "[$done_files/$total] $(source_of "$object")"
            return
        fi
    elif [[ "$line" =~ \*\*\*\ \[[^]]*:\ ([^] ]+\.o(bj)?)\]\ Error ]]; then
        # make: that compile failed, and no object file is coming.
        forget "${BASH_REMATCH[1]}"
    fi
    [[ -n "$log" ]] || show "$line"
}

# Names the files whose compile has started and whose object file has not been written since.
still_busy() {
    local now i written busy=""
    printf -v now '%(%s)T' -1
    for i in "${!objects[@]}"; do
        written=$(stat -c %Y "$build/${objects[$i]}" 2>/dev/null || echo 0)
        if ((written < starts[i])); then
            busy+="${busy:+, }$(source_of "${objects[$i]}") for $((now - starts[i])) s"
        else
            unset 'objects[i]' 'starts[i]'
        fi
    done
    if [[ -n "$busy" ]]; then
        show "  ... still at work on $busy"
    else
        show "  ... still at work, $((SECONDS - last_line)) s after: $last_text"
    fi
}

[[ -z "$log" ]] || : >"$log"
filter() {
    local line part=""
    while :; do
        if IFS= read -r -t 1 line; then
            handle "$part$line"
            part=""
        elif (($? > 128)); then
            # A timeout keeps what was read of an unfinished line.
            part+=$line
            ((SECONDS - last_shown < quiet_for)) || still_busy
        else
            [[ -z "$part$line" ]] || handle "$part$line"
            break
        fi
    done
}

"$@" 2>&1 | filter
exit "${PIPESTATUS[0]}"
