#!/usr/bin/env bash
# Builds the project and runs every test: the full suite on an optimised build, then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Set TQ_TEST_LABELS (a ctest label regex) to run a subset; TQ_SKIP_SANITIZE=1 skips the second run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(nproc)
# Let compiler caches hit across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
labels=${TQ_TEST_LABELS:-}

# configure_and_build DIR TARGET CMAKE-ARGS...
configure_and_build() {
    local dir=$1 target=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
    cmake --build "$dir" -j "$jobs" --target "$target"
}

configure_and_build build all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_WARNINGS_AS_ERRORS=ON
ctest_args=(--test-dir build --output-on-failure -j "$jobs" --timeout 600)
if [ -n "$labels" ]; then
    ctest_args+=(-L "$labels")
fi
ctest "${ctest_args[@]}"

if [ "${TQ_SKIP_SANITIZE:-0}" != "1" ]; then
    echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer =="
    # Only what the unit tests run is built again under the sanitizers.
    configure_and_build build-sanitize tq_unit_tests -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE=ON \
        -DTQ_BUILD_BENCH=OFF -DTQ_WARNINGS_AS_ERRORS=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
        ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900 -L unit
fi
