#!/usr/bin/env bash
# Compares the window pictures of two folders pixel by pixel and writes the differing pixels,
# marked in red, into a third folder. Use it around a change that must keep the look:
#
#     HC_SCREENSHOT_DIR=/tmp/before scripts/screenshots.sh     # before the change
#     HC_SCREENSHOT_DIR=/tmp/after scripts/screenshots.sh      # after it
#     scripts/diff-screenshots.sh /tmp/before /tmp/after /tmp/diff
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HC_BUILD_DIR:-$root/build/screenshots}"
[ $# -ge 2 ] || { echo "usage: $0 <before-folder> <after-folder> [<diff-folder>]" >&2; exit 2; }

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHC_SANITIZE=OFF \
        -DHC_BUILD_TESTS=ON -DHC_ONLY_MODULES=
fi
cmake --build "$build" --target screenshot-diff --parallel "${HC_JOBS:-$(nproc)}" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/tools/screenshot-diff" "$@"
