#!/usr/bin/env bash
# Runs the fuzz programs of tests/fuzz (the "fuzz" preset, clang's libFuzzer).
#   scripts/fuzz.sh [target] [seconds]
# target is a program name without "fuzz_" (json, xml, ply, ...) or "all"
# (the default); seconds is how long each target fuzzes (default 20).
# First every committed input of a target runs once as a regression case, then
# the target fuzzes from those inputs. New inputs that grow the coverage stay
# in build/fuzz/corpus/<target>; a finding leaves its input in
# build/fuzz/findings/<target>: commit it into tests/fuzz/<target>/ with the fix.
# FUZZ_JOBS targets run side by side (default 1). FUZZ_NO_BUILD=1 skips the
# build (CI builds once before).
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute paths: a program may change its current directory.
root="$(pwd)"

target="${1:-all}"
seconds="${2:-20}"
jobs="${FUZZ_JOBS:-1}"

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "${BUILD_JOBS:-3}" --target fuzz-programs >/dev/null
fi

targets=()
if [ "$target" = all ]; then
    for f in tests/fuzz/fuzz_*.cpp; do
        name="$(basename "$f" .cpp)"
        targets+=("${name#fuzz_}")
    done
else
    targets=("$target")
fi

# A hang of 10 s and an allocation of 2 GB count as findings.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048)

fuzz_one () {
    local name="$1"
    local program="$root/build/fuzz/fuzz/fuzz_$name"
    local seeds="$root/tests/fuzz/$name"
    local corpus="$root/build/fuzz/corpus/$name"
    local findings="$root/build/fuzz/findings/$name"
    local log="$root/build/fuzz/logs/$name.log"
    [ -x "$program" ] || { echo "fuzz $name: no program $program" >&2; return 1; }
    [ -d "$seeds" ] || { echo "fuzz $name: no committed inputs in $seeds" >&2; return 1; }
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    : > "$log"
    # Every committed input once, seeds and past findings alike.
    if ! "$program" "${limits[@]}" "$seeds"/* >>"$log" 2>&1; then
        echo "fuzz $name: a committed input fails (log: $log)" >&2
        tail -n 30 "$log" >&2
        return 1
    fi
    if ! "$program" "${limits[@]}" -max_total_time="$seconds" -artifact_prefix="$findings/" \
        -print_final_stats=1 "$corpus" "$seeds" >>"$log" 2>&1; then
        echo "fuzz $name: finding in $findings (log: $log)" >&2
        tail -n 30 "$log" >&2
        return 1
    fi
    local runs
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)"
    echo "fuzz $name: ${runs:-?} runs in ${seconds} s, no finding"
}

failed=0
running=0
for name in "${targets[@]}"; do
    fuzz_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
