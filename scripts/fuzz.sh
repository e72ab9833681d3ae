#!/usr/bin/env bash
# Runs the fuzz targets longer than the test command does, on the corpus each has gathered in the
# build tree and its seeds: scripts/fuzz.sh [seconds, default 600] [test name regex, default all].
# TQ_FUZZ_JOBS (default 2) targets run at a time; each one's output goes to
# build/fuzz-logs/<test>.log, and a summary line per target (runs, coverage, result) is printed.
# Build first (scripts/test.sh, or cmake --build build); a crash leaves its input beside the
# target, named after the crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
filter=${2:-.}
build=${TQ_BUILD_DIR:-build}
jobs=${TQ_FUZZ_JOBS:-2}
mkdir -p "$build/fuzz-logs"
mapfile -t targets < <(ctest --test-dir "$build" --show-only=json-v1 -R "_fuzz\$" | python3 -c '
import json, re, sys
seconds, pattern = sys.argv[1], re.compile(sys.argv[2])
for test in json.load(sys.stdin)["tests"]:
    if pattern.search(test["name"]):
        command = [("-DSECONDS=" + seconds) if a.startswith("-DSECONDS=") else a
                   for a in test["command"]]
        command.insert(command.index("-P"), "-DKEEP_CORPUS=ON")
        print(test["name"] + "\t" + "\x1f".join(command))
' "$seconds" "$filter")
for target in "${targets[@]}"; do
    name=${target%%$'\t'*}
    command=${target#*$'\t'}
    IFS=$'\x1f' read -r -a argv <<< "$command"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    (
        if "${argv[@]}" > "$build/fuzz-logs/$name.log" 2>&1; then result=clean; else result=FAILED; fi
        summary=$(grep -E '^Done [0-9]+ runs' "$build/fuzz-logs/$name.log" | tail -1)
        coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' \
                   "$build/fuzz-logs/$name.log" | tail -1)
        echo "$name: $result; ${summary:-no summary}; ${coverage:-}"
    ) &
done
wait
