#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)"

if [ -x build/shell/tq-quillet ]; then
    exec build/shell/tq-quillet "$@"
fi

cat <<'MSG'
TQ Quillet is built, but the application shell is not there yet, so there is no window to
open. What runs so far is the test suite: scripts/test.sh.
MSG
