#!/usr/bin/env bash
# Fuzzes one reader of outside files with libFuzzer for a number of seconds:
#   scripts/fuzz.sh <target> <seconds> [extra libFuzzer options]
# Targets are the fuzz/fuzz_<target>.cpp files. The committed corpus fuzz/corpus/<target> seeds
# the run; new interesting inputs go to build/fuzz/corpus/<target>, and a crash, hang or
# out-of-memory input is written to fuzz/crashes/<target>/ so that it can be committed and
# replayed by the tests once fixed. HC_JOBS bounds the build's parallel jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ]; then
    echo "usage: $0 <target> <seconds> [libFuzzer options]" >&2
    echo "targets: $(cd "$root/fuzz" && ls fuzz_*.cpp | sed -e 's/^fuzz_//' -e 's/\.cpp$//' | tr '\n' ' ')" >&2
    exit 2
fi
target="$1"
seconds="$2"
shift 2
"$root/scripts/install-deps.sh" "$root/scripts/packages-fuzz.txt"

build="${HC_BUILD_DIR:-$root/build/fuzz}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/halvanest-ccache}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHC_FUZZ=ON -DHC_BUILD_TESTS=OFF -DHC_ONLY_MODULES= "${launcher[@]}"
cmake --build "$build" --target "fuzz_$target" --parallel "${HC_JOBS:-$(nproc)}"

work="$build/corpus/$target"
crashes="$root/fuzz/crashes/$target"
mkdir -p "$work" "$crashes"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# Parallel runs (-jobs) write their logs into the working folder.
cd "$build"
"$build/fuzz/fuzz_$target" "$work" "$root/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" -print_final_stats=1 "$@"
