#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the fuzzers and the benchmarks need.
# With --bench also the end-to-end benchmark's peers (Kst, matplotlib), which only
# scripts/bench.sh asks for. Idempotent: apt-get update runs only when a package is missing.
set -euo pipefail

packages=(
    # tool chain
    build-essential cmake ninja-build ccache pkg-config git
    # addr2line, which the crash handler runs to resolve the frames of a crash log
    binutils
    clang-14 libclang-rt-14-dev
    # Qt 5 and the kits built on it
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
    libqcustomplot-dev libquazip1-qt5-dev
    # Boost (libboost-dev: the header-only libraries, Boost.Endian among them), compression,
    # networking, JSON, XML
    libboost-dev
    libboost-iostreams-dev libboost-filesystem-dev libboost-system-dev libboost-stacktrace-dev
    zlib1g-dev libcurl4-openssl-dev nlohmann-json3-dev libtinyxml2-dev libfast-float-dev
    # the embedded interpreter
    python3.11 python3.11-dev pybind11-dev
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # the FFT benchmark's reference (linked into that benchmark only)
    libfftw3-dev
    # pandas for the CSV reading benchmark (run in a child /usr/bin/python3.11)
    python3-pandas
    # the formula benchmark's reference
    python3-numpy
    # the CAN conversion benchmark's references (python-can reads the trace, canmatrix decodes)
    python3-can python3-canmatrix
    # fonts for the offscreen platform, and the comma locale of the locale tests
    fonts-dejavu-core locales
    # a virtual display, to run the program in a real window without a screen (xvfb-run)
    xvfb xauth
    # clicks, keys and screenshots in that window (xdotool, xwd), the screenshots as PNG (convert)
    xdotool x11-apps imagemagick
    # the clipboard of that display, set as a file manager's copy sets it (xclip)
    xclip
    # pdfinfo and pdftoppm, which the printing tests read their PDF pages with
    poppler-utils
)
if [ "${1:-}" = "--bench" ]; then
    # the end-to-end benchmark's peers: Kst 2 (kst2) and matplotlib over pandas
    packages+=(kst python3-matplotlib)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Another install may hold the package lock (a fresh machine runs its own updates in its first
# minutes): apt-get gives up at once, so the call is made again until the lock is free, for at
# most as long as apt itself waits for it (its lock time-out, 120 s), saying once that it waits.
lockWait=120
aptGet() {
    local deadline=$(( $(date +%s) + lockWait )) said=0 errors status holder
    errors=$(mktemp)
    while true; do
        status=0
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$errors" || status=$?
        if [ "$status" -eq 0 ]; then
            cat "$errors" >&2
            rm -f "$errors"
            return 0
        fi
        if ! grep -q 'Could not get lock' "$errors" || [ "$(date +%s)" -ge "$deadline" ]; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ "$said" = 0 ]; then
            holder=$(grep -o 'held by process [0-9]*[^.]*' "$errors" | head -n 1)
            echo "install-deps.sh: the package lock is ${holder:-held by another install}; waiting up to ${lockWait} s for it" >&2
            said=1
        fi
        sleep 2
    done
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    aptGet update -qq
    aptGet install -y -qq --no-install-recommends "${missing[@]}"
fi

# de_DE.UTF-8 for the tests that read numbers under a comma locale
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
        $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null
fi
