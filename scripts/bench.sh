#!/usr/bin/env bash
# Installs what is missing, builds the Release tree without sanitizers and runs every benchmark.
# Extra arguments go to each benchmark binary (for example --benchmark_filter=FFT).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${SCOPELIX_BENCH_DIR:-$root/build/release}"

bash "$root/scripts/install-deps.sh" --bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSCOPELIX_SANITIZE=OFF -DSCOPELIX_BUILD_TESTS=OFF -DSCOPELIX_BUILD_BENCH=ON
cmake --build "$build"

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
export QT_QPA_PLATFORM=offscreen
while read -r bench; do
    [ -n "$bench" ] || continue
    echo "== $bench"
    "$build/bin/$bench" "$@"
done < "$build/benchmarks.txt"
