#!/usr/bin/env bash
# Installs what is missing, builds Quillo (release) and starts it from the project's root, where it
# finds its images under assets/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Quillo is a windowed program: without a graphical session the toolkit can only abort, with a
# message about its platform plugin that suggests reinstalling. Say so before installing and
# building anything. QT_QPA_PLATFORM, when set, is the user's own choice of platform.
if [[ -z "${QT_QPA_PLATFORM:-}" && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    cat >&2 <<'EOF'
Quillo is a desktop program and needs a graphical session, but there is none here: neither
DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set, as happens on a text console or over SSH.
Run scripts/run.sh from a terminal inside your desktop session, or log in with `ssh -X` to show
the window on your own screen. To pick the toolkit's platform yourself, set QT_QPA_PLATFORM:
for example QT_QPA_PLATFORM=vnc serves the window to a VNC viewer on port 5900.
Nothing was installed or built.
EOF
    exit 1
fi

scripts/install_deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLO_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --parallel "$(nproc)"
exec build/release/quillo "$@"
