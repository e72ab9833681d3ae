#!/usr/bin/env bash
# Builds the program and starts it against the local stand-in of the store's services (demo
# account demo@example.com, password quillet), which runs in the background on HTTPS
# 127.0.0.1:8443 while the program runs. A stand-in already running there for the same data
# home (another run of this script) is used as it is, and left to the run that started it.
#
# Environment:
#   TQ_HOME            the data home (default $XDG_DATA_HOME/tq-quillet, ~/.local/share/...)
#   TQ_NO_STANDIN=1    start no stand-in (for service addresses of your own in the settings)
#   TQ_CA_FILE         the certificate authority of a stand-in of your own already listening on
#                      the port: it is used as it is, and none is started
#   TQ_STANDIN_PORT    the stand-in's HTTPS port (default 8443); the program's default service
#                      addresses follow it
#   TQ_RUN_PROGRAM     the program to start (default <build folder>/shell/tq-quillet)
#   TQ_BUILD_DIR       the build folder (default build)
#   TQ_RUN_NO_BUILD=1  neither install packages nor build
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${TQ_BUILD_DIR:-$repo/build}

if [ "${TQ_RUN_NO_BUILD:-0}" != "1" ]; then
    # A start with nothing changed goes straight to the program: the packages are checked again
    # only when their list changed, CMake configures only a folder it has not (the build itself
    # configures again when a CMakeLists.txt changed), and only the program is built (the fuzz
    # targets and tests are the test command's).
    mkdir -p "$build"
    packages=$(sha256sum scripts/deps.sh)
    if [ "$(cat "$build/.packages-checked" 2> /dev/null)" != "$packages" ]; then
        bash scripts/deps.sh
        echo "$packages" > "$build/.packages-checked"
    fi
    export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DTQ_WARNINGS_AS_ERRORS=ON > /dev/null
    fi
    cmake --build "$build" -j "$(nproc)" --target tq-quillet
fi

program=${TQ_RUN_PROGRAM:-$build/shell/tq-quillet}
if [ ! -x "$program" ]; then
    echo "run.sh: there is no program at $program (build it, or name it in TQ_RUN_PROGRAM)." >&2
    exit 1
fi

if [ "${TQ_NO_STANDIN:-0}" = "1" ]; then
    exec "$program" "$@"
fi

port=${TQ_STANDIN_PORT:-8443}
listening() {
    (exec 9<>"/dev/tcp/127.0.0.1/$port") 2> /dev/null
}

# A stand-in of the user's own, named by its certificate authority, is used as it is.
if [ -n "${TQ_CA_FILE:-}" ]; then
    if [ ! -r "$TQ_CA_FILE" ]; then
        echo "run.sh: the certificate authority $TQ_CA_FILE (TQ_CA_FILE) cannot be read." >&2
        exit 1
    fi
    if ! listening; then
        echo "run.sh: nothing listens on port $port for the stand-in of TQ_CA_FILE; start it" \
            "first, or leave TQ_CA_FILE unset for this command's own." >&2
        exit 1
    fi
    echo "run.sh: using the stand-in on port $port with the certificate authority $TQ_CA_FILE."
    export TQ_STANDIN_PORT=$port
    exec "$program" "$@"
fi

data_home=${TQ_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/tq-quillet}
state=$data_home/standin
mkdir -p "$state"
chmod 700 "$state"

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
        echo "run.sh: port $port is taken by something that is not this data home's stand-in" \
            "(for a stand-in of your own there, name its certificate authority in TQ_CA_FILE)." >&2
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

export TQ_CA_FILE=$state/ca.pem TQ_STANDIN_PORT=$port
status=0
"$program" "$@" || status=$?
exit "$status"
