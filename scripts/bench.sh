#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; extra arguments go to every benchmark
# program (for example --benchmark_filter=Raster).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="${HC_BUILD_DIR:-$root/build/release-bench}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvanest-ccache}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DHC_BUILD_TESTS=OFF -DHC_BUILD_BENCH=ON -DHC_ONLY_MODULES= \
    "${launcher[@]}"
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
for program in "$build"/bench/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" "$@"
done
