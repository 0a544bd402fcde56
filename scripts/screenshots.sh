#!/usr/bin/env bash
# Renders every window and dialog built so far into docs/screenshots/, under a virtual X server
# (Xvfb) so that they look as on a desktop. Look at each picture before committing it.
#
#     scripts/screenshots.sh                 # every picture
#     scripts/screenshots.sh message         # the pictures whose names contain "message"
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="${HC_BUILD_DIR:-$root/build/screenshots}"
out="${HC_SCREENSHOT_DIR:-$root/docs/screenshots}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvanest-ccache}"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DHC_SANITIZE=OFF -DHC_BUILD_TESTS=ON -DHC_ONLY_MODULES= \
    "${launcher[@]}"
cmake --build "$build" --target hc_screenshots --parallel "${HC_JOBS:-$(nproc)}"

# One pixel per pixel, whatever the scaling of the desktop the script runs from.
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
    env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 "$build/tests/screenshots/hc_screenshots" "$out" "$@"
