#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus in fuzz/corpus/<target>. A second argument names
# the one target to run (a folder name in fuzz/corpus, e.g. "dbc").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds="${1:-60}"
build="${SCOPELIX_FUZZ_DIR:-$root/build/fuzz}"

bash "$root/scripts/install-deps.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCOPELIX_BUILD_FUZZ=ON -DSCOPELIX_BUILD_TESTS=OFF -DSCOPELIX_SANITIZE=OFF
targets=$(cd "$root/fuzz/corpus" && ls)
if [ -n "${2:-}" ]; then
    if [ ! -d "$root/fuzz/corpus/$2" ]; then
        echo "fuzz.sh: no target '$2' (one of: $(echo $targets))" >&2
        exit 2
    fi
    targets="$2"
fi
for target in $targets; do
    cmake --build "$build" --target "fuzz_$target"
done

status=0
for target in $targets; do
    work="$build/corpus/$target"
    mkdir -p "$work" "$build/artifacts/$target"
    # Options of single targets: DBC files are text files of any size.
    extra=()
    case "$target" in
    dbc) extra=(-max_len=65536) ;;
    can_trace) extra=(-max_len=8192) ;;
    esac
    echo "== fuzz_$target for $seconds s"
    "$build/bin/fuzz_$target" "$work" "$root/fuzz/corpus/$target" "${extra[@]}" \
        -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=256 \
        -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 || status=$?
done
exit $status
