#!/usr/bin/env bash
# Installs what is missing, builds Quillo (release) and starts it from the project's root, where it
# finds its images under assets/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Quillo is a windowed program: without a graphical session the toolkit can only abort, with a
# message about its platform plugin that suggests reinstalling. Say so before installing and
# building anything. QT_QPA_PLATFORM, when set, is the user's own choice of platform, and is
# left to the toolkit.
advice() {
    cat >&2 <<'EOF'
Run scripts/run.sh from a terminal inside your desktop session, or log in with `ssh -X` to show
the window on your own screen. To pick the toolkit's platform yourself, set QT_QPA_PLATFORM:
for example QT_QPA_PLATFORM=vnc serves the window to a VNC viewer on port 5900.
Nothing was installed or built.
EOF
}
if [[ -z "${QT_QPA_PLATFORM:-}" && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    cat >&2 <<'EOF'
Quillo is a desktop program and needs a graphical session, but there is none here: neither
DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set, as happens on a text console or over SSH.
EOF
    advice
    exit 1
fi

# connects unix PATH | connects tcp HOST PORT: whether a server accepts a connection there within
# 5 s (a PATH starting with @ is a Linux abstract socket). It only connects and closes: whether
# the server then lets the program in (X11's authorization) is left to the toolkit. perl-base is
# part of every Debian system.
connects() {
    timeout 5 perl -MIO::Socket::UNIX -MIO::Socket::IP -e '
        my ($kind, $address, $port) = @ARGV;
        $address =~ s/^@/\0/;
        my $socket = $kind eq "unix"
            ? IO::Socket::UNIX->new(Peer => $address)
            : IO::Socket::IP->new(PeerHost => $address, PeerPort => $port, Timeout => 4);
        exit($socket ? 0 : 1);' "$@" 2>/dev/null
}

# Each display variable that is set is tried where the toolkit would connect: WAYLAND_DISPLAY
# first, then DISPLAY (the toolkit falls back from one to the other, so one that answers is
# enough). A form of DISPLAY not known here is taken as answering, and so is everything on a
# system without perl: the toolkit will say.
unreachable=()
reachable=""
if [[ -z "${QT_QPA_PLATFORM:-}" ]] && command -v perl >/dev/null; then
    if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
        socket=""
        if [[ "$WAYLAND_DISPLAY" == /* ]]; then
            socket=$WAYLAND_DISPLAY
        elif [[ -n "${XDG_RUNTIME_DIR:-}" ]]; then
            socket=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
        fi
        if [[ -z "$socket" ]]; then
            unreachable+=("WAYLAND_DISPLAY is \"$WAYLAND_DISPLAY\", but XDG_RUNTIME_DIR, the folder of its socket, is not set.")
        elif [[ ! -S "$socket" ]]; then
            unreachable+=("WAYLAND_DISPLAY is \"$WAYLAND_DISPLAY\", but there is no Wayland compositor's socket at $socket.")
        elif connects unix "$socket"; then
            reachable=1
        else
            unreachable+=("WAYLAND_DISPLAY is \"$WAYLAND_DISPLAY\", but no Wayland compositor accepts connections on $socket.")
        fi
    fi
    # DISPLAY is [unix/ or tcp/][HOST]:NUMBER[.SCREEN]. With no HOST (or "unix") the X server is on
    # this machine, at the socket /tmp/.X11-unix/X<NUMBER> or its abstract twin; any other HOST is
    # reached on TCP port 6000 + NUMBER (`ssh -X` sets localhost:10 and up).
    if [[ -n "${DISPLAY:-}" && "$DISPLAY" =~ ^((unix|tcp)/)?([^:/]*):([0-9]+)(\.[0-9]+)?$ ]]; then
        protocol=${BASH_REMATCH[2]} host=${BASH_REMATCH[3]} number=${BASH_REMATCH[4]}
        if [[ "$protocol" != tcp && ( -z "$host" || "$host" == unix ) ]]; then
            socket=/tmp/.X11-unix/X$number
            if connects unix "@$socket" || connects unix "$socket"; then
                reachable=1
            else
                unreachable+=("DISPLAY is \"$DISPLAY\", but no X server accepts connections on $socket.")
            fi
        elif connects tcp "$host" $((6000 + number)); then
            reachable=1
        else
            unreachable+=("DISPLAY is \"$DISPLAY\", but no X server accepts connections on $host, port $((6000 + number)).")
        fi
    elif [[ -n "${DISPLAY:-}" ]]; then
        reachable=1
    fi
fi
if [[ -z "$reachable" && ${#unreachable[@]} -gt 0 ]]; then
    {
        echo "Quillo is a desktop program and needs a graphical session, but the one named here does"
        echo "not answer:"
        printf '    %s\n' "${unreachable[@]}"
        echo "The session may have ended, or the variable may come from another one (an older"
        echo "terminal, a closed ssh -X connection)."
    } >&2
    advice
    exit 1
fi

scripts/install_deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLO_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --parallel "$(nproc)"
# Outside a desktop session (as root on a console, over ssh -X) nothing gives the program its
# private runtime folder, and the toolkit says so on the console before it makes one in /tmp: give
# it one of its own (mode 0700), removed when it ends.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quillo-runtime.XXXXXX")
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    status=0
    build/release/quillo "$@" || status=$?
    exit "$status"
fi
exec build/release/quillo "$@"
