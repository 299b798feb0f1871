#!/usr/bin/env bash
# Builds the program and runs it on the demo trace (or on the files given as arguments).
#
#     bash scripts/run.sh [source file [channel-selection file]]
#
# Installs the Debian packages (scripts/install-deps.sh), builds Release without tests in
# build/run and starts build/run/bin/scopelix. With a display the window opens; without one
# (neither DISPLAY nor WAYLAND_DISPLAY set) the program exports offscreen into
# build/run/demo-output: demo.png (the view as a picture) and demo.csv (its samples), and the
# script prints both paths, the picture's size, the CSV's first lines and its row count. The
# program runs in that folder and is given the targets by their bare names, so the picture's
# header shows "demo.png" as its comment, not a path of this machine. The script's status is the
# program's.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/run"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCOPELIX_BUILD_TESTS=OFF \
    -DSCOPELIX_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

program="$build/bin/scopelix"
if [ $# -gt 0 ]; then
    args=("$@")
else
    args=("$root/samples/demo.pad" "$root/samples/demo.chs")
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program" "${args[@]}"
fi

# The program runs in the output folder (the picture's comment is the target as given), so the
# files named on the command line are made absolute first; options pass as they are.
for i in "${!args[@]}"; do
    case ${args[$i]} in
    -*) ;;
    *) args[$i]=$(realpath -m -- "${args[$i]}") ;;
    esac
done

out="$build/demo-output"
mkdir -p "$out"
rm -f "$out/demo.png" "$out/demo.csv"
set +e
(cd "$out" && QT_QPA_PLATFORM=offscreen "$program" "${args[@]}" \
    --savePNG demo.png --saveCSV demo.csv 2>scopelix.log)
status=$?
set -e

if [ $status -ne 0 ]; then
    echo "scopelix ended with status $status; the last lines it wrote:" >&2
    tail -n 20 "$out/scopelix.log" >&2
fi
if [ -f "$out/demo.png" ]; then
    echo "Picture: $out/demo.png"
    # Width and height stand in the PNG header's IHDR record, big-endian, at bytes 16 to 23.
    read -r width height < <(od -An -tu1 -j16 -N8 "$out/demo.png" |
        awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    echo "  size: ${width} x ${height} pixels"
fi
if [ -f "$out/demo.csv" ]; then
    echo "Samples: $out/demo.csv"
    head -n 5 "$out/demo.csv" | sed 's/^/  /'
    echo "  rows: $(($(wc -l <"$out/demo.csv") - 1)) (and the header)"
fi
exit $status
