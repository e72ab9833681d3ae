#!/usr/bin/env bash
# Builds the program and starts it against the local stand-in of the store's services (demo
# account demo@example.com, password quillet), which runs in the background on HTTPS
# 127.0.0.1:8443 while the program runs. A stand-in already running there for the same data
# home (another run of this script) is used as it is, and left to the run that started it.
#
# Environment:
#   TQ_HOME            the data home (default $XDG_DATA_HOME/tq-quillet, ~/.local/share/...)
#   TQ_NO_STANDIN=1    start no stand-in (for service addresses of your own in the settings)
#   TQ_STANDIN_PORT    the stand-in's HTTPS port (default 8443); the program's default
#                      service addresses name the same port
#   TQ_RUN_PROGRAM     the program to start (default build/shell/tq-quillet)
#   TQ_RUN_NO_BUILD=1  neither install packages nor build
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [ "${TQ_RUN_NO_BUILD:-0}" != "1" ]; then
    bash scripts/deps.sh
    export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build -j "$(nproc)"
fi

program=${TQ_RUN_PROGRAM:-$repo/build/shell/tq-quillet}
if [ ! -x "$program" ]; then
    cat <<'MSG'
TQ Quillet is built, but the application shell is not there yet, so there is no window to
open. What runs so far is the test suite: scripts/test.sh.
MSG
    exit 0
fi

if [ "${TQ_NO_STANDIN:-0}" = "1" ]; then
    exec "$program" "$@"
fi

data_home=${TQ_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/tq-quillet}
state=$data_home/standin
port=${TQ_STANDIN_PORT:-8443}
mkdir -p "$state"
chmod 700 "$state"

listening() {
    (exec 9<>"/dev/tcp/127.0.0.1/$port") 2> /dev/null
}

standin_pid=
input_fd=
stop_standin() {
    [ -n "$standin_pid" ] || return 0
    # The stand-in stops when its standard input ends.
    if [ -n "$input_fd" ]; then
        exec {input_fd}>&-
    fi
    for _ in $(seq 50); do
        kill -0 "$standin_pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$standin_pid" 2> /dev/null; then
        kill "$standin_pid" 2> /dev/null || true
    fi
    wait "$standin_pid" 2> /dev/null || true
    rm -f "$state/standin.pid" "$state/standin.in"
    standin_pid=
}
trap stop_standin EXIT
trap 'exit 130' INT TERM

# One run at a time decides whether to start the stand-in.
exec {lock_fd}> "$state/standin.lock"
flock "$lock_fd"
if listening; then
    owner=$(cat "$state/standin.pid" 2> /dev/null || true)
    if [ -z "$owner" ] || ! kill -0 "$owner" 2> /dev/null || [ ! -f "$state/ca.pem" ]; then
        echo "run.sh: port $port is taken by something that is not this data home's stand-in." >&2
        exit 1
    fi
    echo "run.sh: using the stand-in already running on port $port."
else
    rm -f "$state/standin.in"
    mkfifo -m 600 "$state/standin.in"
    python3 tools/standin/standin.py --port "$port" --http-port 0 --state-dir "$state" \
        --sync-data "$state/sync.json" < "$state/standin.in" > "$state/standin.log" 2>&1 &
    standin_pid=$!
    exec {input_fd}> "$state/standin.in"
    echo "$standin_pid" > "$state/standin.pid"
    ready=
    for _ in $(seq 300); do
        if grep -q '^STANDIN READY' "$state/standin.log" 2> /dev/null; then
            ready=1
            break
        fi
        kill -0 "$standin_pid" 2> /dev/null || break
        sleep 0.1
    done
    if [ -z "$ready" ]; then
        echo "run.sh: the stand-in did not start; its output:" >&2
        cat "$state/standin.log" >&2
        exit 1
    fi
    echo "run.sh: the stand-in listens on https://127.0.0.1:$port (demo@example.com / quillet)."
fi
flock -u "$lock_fd"
exec {lock_fd}>&-

export TQ_CA_FILE=$state/ca.pem
# The program's default service addresses follow the stand-in's port.
export TQ_STANDIN_PORT=$port
status=0
"$program" "$@" || status=$?
exit "$status"
