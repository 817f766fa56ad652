#!/usr/bin/env bash
# The time of the three steps that file a result per item, on the projects
# of bench/filing_syscalls.sh:
#
#   bench/filing_time.sh [--items N] [--rounds R] BIN [BIN ...]
#
# For each step and each build's bin folder, in turn R times (default 5):
# a project of N items (default 1,000), with the sources its items name,
# a first run that files every result, then the timed second run, which
# files every result over the first's. The project's file system is synced
# before the timed run, so that no build finds what its first run (or an
# earlier build's) left unwritten there and writes it out in its own syncs:
# else a build that syncs its filings pays for the builds that do not.
# Printed per step and build: the median of the rounds of the processor time
# (user and system) and of the wall time of the second run, in milliseconds,
# with the lowest and highest round; and for each build after the first,
# the range of its ratio to the first build over the rounds (each round's
# runs were taken one after the other). The processor time varies less than
# the wall time, which the disk's syncs dominate. The load (/proc/loadavg)
# is printed before each step and at the end, since the machine may be
# shared.
set -euo pipefail

usage () {
    echo "usage: bench/filing_time.sh [--items N] [--rounds R] BIN [BIN ...]" >&2
    exit 2
}

items=1000
rounds=5
while [ $# -gt 0 ]; do
    case "$1" in
        --items) items="${2:?}"; shift 2 ;;
        --rounds) rounds="${2:?}"; shift 2 ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || usage
[[ "$items" =~ ^[1-9][0-9]*$ && "$rounds" =~ ^[1-9][0-9]*$ ]] || usage
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (scripts/setup.sh lists it)" >&2; exit 1; }

here="$(cd "$(dirname "$0")" && pwd)"
sample_picture="$here/../examples/sample-project/extras/sources/lens_a.png"
# shellcheck source-path=SCRIPTDIR source=filing_syscalls/projects.sh
. "$here/filing_syscalls/projects.sh"

# Each build's bin folder, absolute: the runs start in a folder of their own.
bins=()
for bin in "$@"; do
    bins+=("$(cd "$bin" 2>/dev/null && pwd)") || { echo "no folder $bin" >&2; exit 1; }
    [ -x "${bins[-1]}/zorv-run" ] || { echo "no zorv-run in $bin" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The median of the numbers on standard input, and their lowest and highest.
median () { sort -n | awk '{ v[NR] = $1 } END { printf "%s (%s to %s)", v[int ((NR + 1) / 2)], v[1], v[NR] }'; }

# The lowest and highest ratio of column (1 processor, 2 wall time) of the
# build's rounds to the first build's, round by round.
ratio_range () {
    local column="$1" build="$2"
    paste -d' ' "$work/times.$build" "$work/times.1" | awk -v c="$column" '
        $(c + 2) > 0 { r = $c / $(c + 2); if (n++ == 0 || r < lo) lo = r; if (n == 1 || r > hi) hi = r }
        END { if (n) printf "%.2f to %.2f", lo, hi; else printf "-" }'
}

load () { echo "load $(cut -d' ' -f1-3 /proc/loadavg)"; }

for step in StitchMainProcess StereoRotStitchMainProcess VideoTransferProcess; do
    echo "$step, $items items, second run: processor / wall time, median (lowest to highest) of $rounds, ms; $(load)"
    for ((build = 1; build <= ${#bins[@]}; build++)); do : > "$work/times.$build"; done
    for ((round = 1; round <= rounds; round++)); do
        build=0
        for bin in "${bins[@]}"; do
            build=$((build + 1))
            place="$work/run"
            rm -rf "$place"
            current_folder "$bin" "$place/current"
            "project_$step" "$place/project"
            "sources_$step" "$place/project"
            (cd "$place/current" && "$bin/zorv-run" "$step" "$place/project" > /dev/null 2>&1)
            "again_$step" "$place/project"
            sync -f "$place/project"
            (cd "$place/current" &&
                /usr/bin/time -f "%U %S %e" -o "$work/time" "$bin/zorv-run" "$step" "$place/project" > /dev/null 2>&1)
            awk '{ printf "%d %d\n", ($1 + $2) * 1000, $3 * 1000 }' "$work/time" >> "$work/times.$build"
        done
    done
    build=0
    for bin in "${bins[@]}"; do
        build=$((build + 1))
        printf '  %s\n    %s / %s\n' "$bin" "$(cut -d' ' -f1 "$work/times.$build" | median)" \
            "$(cut -d' ' -f2 "$work/times.$build" | median)"
        if [ "$build" -gt 1 ]; then
            printf '    to the first, round by round: %s / %s\n' "$(ratio_range 1 "$build")" "$(ratio_range 2 "$build")"
        fi
    done
done
load
