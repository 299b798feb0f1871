#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus in fuzz/corpus/<target>. With a second argument
# (a corpus name such as "mdf", or "fuzz_mdf"), only that target is built and run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds="${1:-60}"
build="${SCOPELIX_FUZZ_DIR:-$root/build/fuzz}"

bash "$root/scripts/install-deps.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCOPELIX_BUILD_FUZZ=ON -DSCOPELIX_BUILD_TESTS=OFF -DSCOPELIX_SANITIZE=OFF
if [ -n "${2:-}" ]; then
    targets="${2#fuzz_}"
    [ -d "$root/fuzz/corpus/$targets" ] || { echo "no fuzz target $2 (no fuzz/corpus/$targets)" >&2; exit 2; }
else
    targets=$(cd "$root/fuzz/corpus" && ls)
fi
for target in $targets; do
    cmake --build "$build" --target "fuzz_$target"
done

status=0
for target in $targets; do
    work="$build/corpus/$target"
    mkdir -p "$work" "$build/artifacts/$target"
    echo "== fuzz_$target for $seconds s"
    "$build/bin/fuzz_$target" "$work" "$root/fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=256 \
        -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 || status=$?
done
exit $status
