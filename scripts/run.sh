#!/usr/bin/env bash
# Builds HalvanestCreator (Release, under build/run) and starts it. Arguments go to the program:
#
#     scripts/run.sh                      # an empty project
#     scripts/run.sh ~/work/plate.hvpj    # opens a project
#
# It needs a display. Without one, run it under a virtual X server:
#
#     xvfb-run scripts/run.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

# Said before anything is built, so nobody waits for a build that cannot be shown.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display to show the window on. Run it under a virtual X server:" >&2
    echo "    xvfb-run $0 $*" >&2
    echo "or from a desktop session." >&2
    exit 2
fi

build="${HC_BUILD_DIR:-$root/build/run}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvanest-ccache}"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DHC_SANITIZE=OFF -DHC_BUILD_TESTS=OFF -DHC_ONLY_MODULES= \
    "${launcher[@]}" >/dev/null
cmake --build "$build" --target HalvanestCreator --parallel "${HC_JOBS:-$(nproc)}"

exec "$build/src/HalvanestCreator" "$@"
