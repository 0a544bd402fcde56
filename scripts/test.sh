#!/usr/bin/env bash
# Builds everything in Debug with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test suite. Exits non-zero on any build or test failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="${HC_BUILD_DIR:-$root/build/debug-asan}"
jobs="${HC_JOBS:-$(nproc)}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    # The cache lives outside the checkout so that fresh clones share it.
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvanest-ccache}"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DHC_SANITIZE=ON -DHC_WERROR=ON -DHC_BUILD_TESTS=ON -DHC_ONLY_MODULES= \
    "${launcher[@]}"
cmake --build "$build" --parallel "$jobs"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --no-tests=error
