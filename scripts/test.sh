#!/usr/bin/env bash
# Installs what is missing, builds the whole tree with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite through CTest.
#
#   bash scripts/test.sh            sanitizers on, in build/asan
#   bash scripts/test.sh --plain    the same suite built without sanitizers, in build/plain
#                                   (SCOPELIX_PLAIN=1 does the same)
#   bash scripts/test.sh --tsan     the CAN, plug-in and formula tests (the threads of a CAN
#                                   conversion, of the plug-in sources and of a formula
#                                   evaluation) built with ThreadSanitizer, in build/tsan
#
# SCOPELIX_BUILD_DIR replaces the build folder of either kind.
set -euo pipefail
start=$(date +%s)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

plain="${SCOPELIX_PLAIN:-0}"
tsan=0
for arg in "$@"; do
    case "$arg" in
    --plain) plain=1 ;;
    --tsan) tsan=1 ;;
    *)
        echo "test.sh: unknown option '$arg' (known: --plain, --tsan)" >&2
        exit 2
        ;;
    esac
done
# ThreadSanitizer: only the binaries whose code runs threads of its own over shared data.
targets=()
select=()
tsanFlag=OFF
if [ "$tsan" = 1 ]; then
    build="${SCOPELIX_BUILD_DIR:-$root/build/tsan}"
    sanitize=OFF
    tsanFlag=ON
    targets=(--target test_can test_plugins test_formula)
    select=(-R '^test_(can|plugins|formula)')
elif [ "$plain" = 1 ]; then
    build="${SCOPELIX_BUILD_DIR:-$root/build/plain}"
    sanitize=OFF
else
    build="${SCOPELIX_BUILD_DIR:-$root/build/asan}"
    sanitize=ON
fi

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCOPELIX_SANITIZE="$sanitize" -DSCOPELIX_TSAN="$tsanFlag" -DSCOPELIX_BUILD_TESTS=ON
cmake --build "$build" "${targets[@]}"

# The suite never touches the real home folder, settings or temporary folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,data,cache,runtime,tmp}
chmod 700 "$scratch/runtime"

# Every GoogleTest binary also writes its results as XML into this folder, where the cases that
# skipped for want of the shared fixtures are counted.
results="$scratch/results"
mkdir -p "$results"

status=0
env HOME="$scratch/home" \
    XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" \
    TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen GTEST_OUTPUT="xml:$results/" \
    ctest --test-dir "$build" "${select[@]}" --output-on-failure --no-tests=error \
          -j "$(nproc)" --timeout 1500 || status=$?

# A run that lost the files others wrote still passes, so it says how much it did not test.
fixtures=$(sed -n 's/^SCOPELIX_SHARED_FIXTURES_DIR:PATH=//p' "$build/CMakeCache.txt")
skipped=$(cat "$results"/*.xml 2>/dev/null | grep -c '<skipped message="[^"]*fixtures not found in' || true)
echo "test.sh: $skipped cases skipped for missing fixtures (looked in $fixtures)"
echo "test.sh: wall time $(( $(date +%s) - start )) s"
exit $status
