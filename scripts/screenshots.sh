#!/usr/bin/env bash
# Draws every view and dialog of the program on the headless screen (480x800, and the reader
# turned to landscape) along a new user's road against the local stand-in, into
# docs/screenshots/ (or the folder given), for the README. Builds the tree first unless
# TQ_RUN_NO_BUILD=1.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=${1:-$repo/docs/screenshots}

if [ "${TQ_RUN_NO_BUILD:-0}" != "1" ]; then
    bash scripts/deps.sh
    export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build -j "$(nproc)" --target shell_screenshots
fi

mkdir -p "$out"
rm -f "$out"/*.png
# The journey runs in a data home and a temporary folder of its own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
(cd build/tests/shell && TQ_HOME="$work/home" TMPDIR="$work" TQ_SOURCE_DIR="$repo" \
    TQ_SCREENSHOTS_DIR="$out" ./shell_screenshots --gtest_brief=1)
echo "screenshots.sh: $(ls "$out"/*.png | wc -l) pictures in $out"
