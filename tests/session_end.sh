#!/usr/bin/env bash
# The end of a desktop session, for real: the built program in a real X window (a virtual X server),
# registered with an X session manager (tests/support/session_manager.cpp, over Debian's libSM), which
# ends the session the way a logout does, or saves it at a checkpoint. A person's keys (xdotool) answer
# the questions.
#   1. Two tabs with unsaved changes, interaction allowed: the first tab is asked about first (Yes
#      saves it), the second next; Cancel there cancels the session's end, and the program goes on.
#   2. A checkpoint that allows no questions: nothing asked; Quit then asks as ever.
#   3. A logout that allows no questions, which the session manager then cancels: Quit asks.
#   4. A logout answered No, which the session manager then cancels: Quit asks.
#   5. A logout while Quit's question is open: the program cancels it and asks nothing more; the
#      question stays, and its Cancel keeps the program.
#   6. Interaction allowed, No: the session ends, the program exits, no file is written, the
#      settings file is.
#   7. No interaction allowed: nothing is asked and nothing saved; the session ends, the program exits.
# Then, with a big paste running into a document that had no unsaved changes (the paste counts as
# one), nothing ends it but a close that is agreed:
#   8. A checkpoint that asks, answered Cancel: the paste completes.
#   9. A logout answered No, which the session manager then cancels: the paste completes.
#  10. Quit, answered Cancel: the paste completes.
#  11. A logout answered No: the session ends, the program exits, the file as it was.
# Usage: session_end.sh EXECUTABLE SESSION_MANAGER_EXECUTABLE
set -euo pipefail
exe=$1 manager=$2

if [[ -z "${QUILLO_IN_XVFB:-}" ]]; then
    export QUILLO_IN_XVFB=1
    exec "$(dirname "$0")/../scripts/xvfb_run.sh" bash "$0" "$@"
fi

work=$(mktemp -d)
manager_pid="" quillo_pid="" keeper_pid="" window=""
cleanup() {
    for pid in $quillo_pid $manager_pid $keeper_pid; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- session manager:"; cat "$work/manager.log" || true
    echo "--- program:"; cat "$work/quillo.log" || true
    exit 1
}
# Waits up to 20 s for a command to succeed.
wait_until() {
    for _ in $(seq 1 200); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}
has_window() { xwininfo -root -tree | grep -q "\"$1\": (\"quillo\""; }
manager_said() { grep -qx "$1" "$work/manager.log"; }
# The window titled `$1`, once it shows (empty when it does not within 20 s).
window_of() {
    local id=""
    for _ in $(seq 1 200); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [[ -n "$id" ]]; then break; fi
        sleep 0.1
    done
    echo "$id"
}
# Presses `key` in the box titled `title`, as a person would.
answer() {
    local title=$1 key=$2 box
    box=$(window_of "$title")
    [[ -n "$box" ]] || fail "no box \"$title\""
    xdotool windowfocus --sync "$box"
    xdotool key "$key"
}

# The session manager, with its commands coming through a named pipe that stays open.
mkfifo "$work/commands"
"$manager" <"$work/commands" >>"$work/manager.log" 2>&1 &
manager_pid=$!
sleep infinity >"$work/commands" &
keeper_pid=$!
wait_until "grep -q '^listening ' '$work/manager.log'" || fail "the session manager did not start"
session_manager=$(sed -n 's/^listening //p' "$work/manager.log")
command() { echo "$1" >"$work/commands"; }

# A fresh home for the program.
fresh_home() {
    rm -rf "$work/home"
    mkdir -p "$work/home/run"
    chmod 700 "$work/home/run"
}
# Starts the program in that home, and opens the file `$1` there with "Open…".
launch_and_open() {
    local home=$work/home chooser
    HOME=$home XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=xcb SESSION_MANAGER=$session_manager \
        "$exe" >"$work/quillo.log" 2>&1 &
    quillo_pid=$!
    wait_until "has_window Quillo" || fail "no window"
    wait_until "manager_said registered" || fail "the program did not register"
    window=$(window_of Quillo)
    [[ -n "$window" ]] || fail "no window"
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+o
    chooser=$(window_of 'Open File')
    [[ -n "$chooser" ]] || fail "no Open File chooser"
    xdotool windowfocus --sync "$chooser"
    xdotool type --delay 5 "$home/$1"
    xdotool key Return
}
# Starts the program in a fresh home with one.txt, opens it and types in it, then types in a new tab.
start_program() {
    fresh_home
    printf 'one\n' >"$work/home/one.txt"
    launch_and_open one.txt
    wait_until "! has_window 'Open File'" || fail "the chooser stayed"
    xdotool windowfocus --sync "$window"
    xdotool type --delay 5 "edited "
    xdotool key ctrl+n
    xdotool type --delay 5 "draft"
}
exited() { ! kill -0 "$quillo_pid" 2>/dev/null; }
questions() { xdotool search --onlyvisible --name '^Unsaved changes$' 2>/dev/null | wc -l; }
# Quit with its shortcut; it asks about the new tab, and Escape (Cancel) keeps the program.
quit_asks() {
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+q
    answer "Unsaved changes" Escape
    wait_until "! has_window 'Unsaved changes'" || fail "the question stayed"
    sleep 0.5
    exited && fail "the program exited"
    [[ $(questions) == 0 ]] || fail "asked again"
}

# Each part reads only what the session manager says from then on.
part() { echo "$1"; : >"$work/manager.log"; }

part "1. Yes for the first tab, Cancel for the second: the session's end is cancelled"
start_program
command "shutdown any"
answer "Unsaved changes" alt+y
wait_until "[[ \$(cat '$work/home/one.txt') == 'edited one' ]]" || fail "one.txt was not saved by the first answer"
answer "Unsaved changes" Escape
wait_until "manager_said shutdown-cancelled" || fail "the session's end was not cancelled"
manager_said "interact-done cancel=1" || fail "no cancel from the program"
sleep 1
exited && fail "the program exited"
has_window "Unsaved changes" && fail "a question is still open"
[[ -s "$work/home/.quillo_settings.json" ]] || fail "no settings file"

part "2. A checkpoint without questions: nothing asked; Quit asks"
command "checkpoint none"
wait_until "manager_said save-complete" || fail "the checkpoint did not end"
[[ $(questions) == 0 ]] || fail "a question at the checkpoint"
quit_asks

part "3. A logout without questions, cancelled by the session manager: Quit asks"
command "shutdown none cancel"
wait_until "manager_said shutdown-cancelled" || fail "the session's end was not cancelled"
[[ $(questions) == 0 ]] || fail "a question at the logout"
quit_asks

part "4. A logout answered No, cancelled by the session manager: Quit asks"
command "shutdown any cancel"
answer "Unsaved changes" alt+n
wait_until "manager_said shutdown-cancelled" || fail "the session's end was not cancelled"
quit_asks

part "5. A logout while Quit's question is open: cancelled, and the question stays"
xdotool windowfocus --sync "$window"
xdotool key ctrl+q
[[ -n $(window_of "Unsaved changes") ]] || fail "Quit did not ask"
command "shutdown any"
wait_until "manager_said shutdown-cancelled" || fail "the session's end was not cancelled"
manager_said "interact-done cancel=1" || fail "no cancel from the program"
sleep 0.5
[[ $(questions) == 1 ]] || fail "not the one question open"
answer "Unsaved changes" Escape
wait_until "! has_window 'Unsaved changes'" || fail "the question stayed"
sleep 0.5
exited && fail "the program exited"

part "6. No: the session ends, the program exits; nothing written but the settings file"
rm "$work/home/.quillo_settings.json"
command "shutdown any"
answer "Unsaved changes" alt+n
wait_until "manager_said die" || fail "the session did not end"
wait_until exited || fail "the program did not exit"
[[ $(cat "$work/home/one.txt") == "edited one" ]] || fail "one.txt changed"
[[ -s "$work/home/.quillo_settings.json" ]] || fail "no settings file"

part "7. No interaction allowed: nothing asked, nothing saved, the program exits"
start_program
command "shutdown none"
wait_until "manager_said die" || fail "the session did not end"
wait_until exited || fail "the program did not exit"
[[ $(cat "$work/home/one.txt") == "one" ]] || fail "one.txt was saved unasked"
[[ -s "$work/home/.quillo_settings.json" ]] || fail "no settings file"

# Starts the program in a fresh home with big.txt, of `big_size` bytes, opened.
big_size=$((12 * 1000 * 1000))
start_big() {
    local home=$work/home
    fresh_home
    { yes 'a line of a log that is pasted into itself while the session goes on' || true; } | head -c "$big_size" \
        >"$home/big.txt"
    launch_and_open big.txt
    # The open is over once the document joins the recent list, which the settings file keeps.
    for _ in $(seq 1 3); do
        wait_until "grep -q big.txt '$home/.quillo_settings.json' 2>/dev/null" && break
    done
    grep -q big.txt "$home/.quillo_settings.json" || fail "big.txt did not open"
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+a ctrl+c
    # The copy of the whole document ends in a fraction of a second.
    sleep 3
}
# Pastes the clipboard at the end of the document: a job of many seconds.
big_paste() {
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+End ctrl+v
    sleep 0.5
}
# Saves until big.txt holds `$1` bytes (a save is refused while the paste runs).
saved_with_size() {
    local size
    for _ in $(seq 1 120); do
        size=$(stat -c %s "$work/home/big.txt")
        if [[ $size == "$1" ]]; then return 0; fi
        xdotool windowfocus --sync "$window"
        xdotool key ctrl+s
        sleep 1
    done
    fail "big.txt has $size bytes, not $1"
}

part "8. A checkpoint that asks, during a big paste, answered Cancel: the paste completes"
start_big
big_paste
command "checkpoint any"
answer "Unsaved changes" Escape
wait_until "! has_window 'Unsaved changes'" || fail "the question stayed"
exited && fail "the program exited"
saved_with_size $((2 * big_size))

part "9. A logout answered No, cancelled by the session manager, during a big paste: it completes"
big_paste
command "shutdown any cancel"
answer "Unsaved changes" alt+n
wait_until "manager_said shutdown-cancelled" || fail "the session's end was not cancelled"
exited && fail "the program exited"
saved_with_size $((3 * big_size))

part "10. Quit during a big paste, answered Cancel: the paste completes"
big_paste
xdotool key ctrl+q
answer "Unsaved changes" Escape
wait_until "! has_window 'Unsaved changes'" || fail "the question stayed"
exited && fail "the program exited"
saved_with_size $((4 * big_size))

part "11. A logout answered No during a big paste: the program exits, the file as it was"
big_paste
command "shutdown any"
answer "Unsaved changes" alt+n
wait_until "manager_said die" || fail "the session did not end"
wait_until exited || fail "the program did not exit"
[[ $(stat -c %s "$work/home/big.txt") == $((4 * big_size)) ]] || fail "big.txt changed"

echo "session end: all checks passed"
