#!/usr/bin/env bash
# Builds everything twice and runs every test suite in both builds: Debug with
# AddressSanitizer and UndefinedBehaviorSanitizer, and Release as users get it (a fault that
# shows only under optimisation must fail here too). Exits non-zero on any build or test
# failure.
#
#   scripts/test.sh            both builds
#   scripts/test.sh debug      only the sanitizer build
#   scripts/test.sh release    only the Release build
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

jobs="${HC_JOBS:-$(nproc)}"
which="${1:-all}"
case "$which" in
    all|debug|release) ;;
    *) echo "usage: $0 [all|debug|release]" >&2; exit 2 ;;
esac

launcher=()
if command -v ccache >/dev/null 2>&1; then
    # The cache lives outside the checkout so that fresh clones share it; paths below the
    # checkout are hashed relative to it, so clones in other folders share it too.
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvanest-ccache}"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
    export CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# build_and_test <folder> <cmake options...>
build_and_test() {
    local build="$1"
    shift
    echo "== $(basename "$build")"
    cmake -S "$root" -B "$build" -G Ninja -DHC_WERROR=ON -DHC_BUILD_TESTS=ON -DHC_ONLY_MODULES= \
        "${launcher[@]}" "$@"
    cmake --build "$build" --parallel "$jobs"
    (cd "$build" && ctest --output-on-failure --parallel "$jobs" --no-tests=error)
}

if [ "$which" != release ]; then
    build_and_test "${HC_BUILD_DIR:-$root/build/debug-asan}" \
        -DCMAKE_BUILD_TYPE=Debug -DHC_SANITIZE=ON
fi
if [ "$which" != debug ]; then
    build_and_test "${HC_RELEASE_BUILD_DIR:-$root/build/release}" \
        -DCMAKE_BUILD_TYPE=Release -DHC_SANITIZE=OFF
fi
