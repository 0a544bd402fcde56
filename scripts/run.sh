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
build="${HC_BUILD_DIR:-$root/build/run}"

# The package check asks dpkg about every package, which takes seconds: it runs again only when
# the list or the installed packages changed since it last passed.
stamp="$build/.packages-checked"
if [ ! -f "$stamp" ] || [ "$root/scripts/packages.txt" -nt "$stamp" ] \
    || [ /var/lib/dpkg/status -nt "$stamp" ]; then
    "$root/scripts/install-deps.sh"
    mkdir -p "$build"
    touch "$stamp"
fi

# Said before anything is built, so nobody waits for a build that cannot be shown.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display to show the window on. Run it under a virtual X server:" >&2
    echo "    xvfb-run $0 $*" >&2
    echo "or from a desktop session." >&2
    exit 2
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvanest-ccache}"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Configured once; afterwards the build itself runs CMake again when a list file changed, and a
# build with nothing to do costs a fraction of a second.
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DHC_SANITIZE=OFF -DHC_BUILD_TESTS=OFF -DHC_ONLY_MODULES= \
        "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target HalvanestCreator --parallel "${HC_JOBS:-$(nproc)}"

exec "$build/src/HalvanestCreator" "$@"
