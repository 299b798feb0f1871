#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus in fuzz/corpus/<target>; with a target name
# (a folder name in fuzz/corpus, for example "formula" or "dbc"; "fuzz_formula" works too)
# only that one.
#   bash scripts/fuzz.sh [seconds] [target]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds="${1:-60}"
only="${2:-}"
only="${only#fuzz_}"
build="${SCOPELIX_FUZZ_DIR:-$root/build/fuzz}"

targets=$(cd "$root/fuzz/corpus" && ls)
if [ -n "$only" ]; then
    if [ ! -d "$root/fuzz/corpus/$only" ]; then
        echo "fuzz.sh: no target '$only' (one of: $(echo $targets))" >&2
        exit 2
    fi
    targets="$only"
fi

bash "$root/scripts/install-deps.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCOPELIX_BUILD_FUZZ=ON -DSCOPELIX_BUILD_TESTS=OFF -DSCOPELIX_SANITIZE=OFF
for target in $targets; do
    cmake --build "$build" --target "fuzz_$target"
done

# The targets never touch the real home folder or settings; the embedded interpreter's and
# Qt's exit-time allocations are the suppressions the test suite uses.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,data,cache,runtime,tmp}
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" \
    QT_QPA_PLATFORM=offscreen
# The leak checker's guess at the bounds of dynamic thread-local blocks is left off, as in the
# test suite (tests/CMakeLists.txt says why).
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"

# Options of single targets. DBC files are text files of any size. Inputs of a reader of
# compressed data may expand a thousandfold: their size is kept where the memory that a
# legitimate file of that size needs stays within the limits below. A legitimate native trace of
# 65535 IOs (a kilobyte and a half of gzip) takes about twelve seconds of processor time to open
# under the sanitizers of this build, linear in the IOs and no hang; libFuzzer runs such an input
# twice when it looks for leaks, and a machine that builds meanwhile stretches the wall time that
# its timeout measures fourfold: that target gets a timeout of two minutes.
options_of() {
    case "$1" in
    dbc) echo "-max_len=65536 -timeout=5" ;;
    native_trace) echo "-max_len=16384 -timeout=120" ;;
    zyvscopelix) echo "-max_len=16384 -timeout=5" ;;
    formula) echo "-max_len=4096 -timeout=5" ;;
    # A selection of a few kilobytes holds up to a couple of thousand formulas, each evaluated
    # once in the interpreter and drawn in a view of its own axis: a few seconds at most.
    chs) echo "-max_len=4096 -timeout=30" ;;
    can_trace) echo "-max_len=8192 -timeout=5" ;;
    *) echo "-timeout=5" ;;
    esac
}

status=0
for target in $targets; do
    work="$build/corpus/$target"
    mkdir -p "$work" "$build/artifacts/$target"
    echo "== fuzz_$target for $seconds s"
    # shellcheck disable=SC2046
    leakOptions="$LSAN_OPTIONS"
    # The selection target draws views: Qt's font cache holds what it loads for the process, and
    # the fast unwinder loses the stack of those allocations inside Qt's libraries, where the
    # suppression that names them would match. That target pays for the full unwinder.
    [ "$target" = chs ] && leakOptions="$leakOptions:fast_unwind_on_malloc=0"
    LSAN_OPTIONS="$leakOptions" "$build/bin/fuzz_$target" "$work" "$root/fuzz/corpus/$target" $(options_of "$target") \
        -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 \
        -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 || status=$?
done
exit $status
