#!/usr/bin/env bash
# The system calls of the three steps that file a result per item
# (StitchMainProcess, StereoRotStitchMainProcess, VideoTransferProcess), per
# item of a generated project, counted by strace.
#
#   bench/filing_syscalls.sh [--items N] [--before BIN] [--steps "STEP ..."]
#                            [--sources] [--operations] [--keep DIR] BIN
#
# BIN is a build's bin folder (zorv-run, libZORV_VOLMO.so and the
# stand-ins). Each step gets a project of N items (default 200), one video
# each, which it stitches or converts and files into results/videos/ as its
# .mp4 and .flv (bench/filing_syscalls/projects.sh says what the projects
# hold). The stand-ins are instant. Every step runs twice on its project:
# the first run files into an empty results/videos/, the second over the
# results of the first.
#
# zorv-run runs under strace -f; counted are the step's process and the
# threads it starts. Processes it starts (the stitching steps' image
# conversion script, which runs only when a panorama is stitched: none is
# here) are counted apart and shown on a line of their own. Printed per step
# and run: the calls, the calls per item and each system call per item
# (the run's fixed costs included, spread over the items).
#
#   --before BIN  the same for the build in BIN, side by side, with the ratio
#   --sources     the source files that the items name exist (empty), as in
#                 a real project; by default none does, as the stand-ins
#                 read none
#   --operations  strace -k as well, and the calls per item of each caller
#                 and containment operation (slow: use a few dozen items; a
#                 debug build names every function, an optimised one only
#                 those that were not inlined)
#   --keep DIR    keeps each project, trace and step output in DIR
set -euo pipefail

usage () {
    echo "usage: bench/filing_syscalls.sh [--items N] [--before BIN] [--steps \"STEP ...\"] [--sources]" \
        "[--operations] [--keep DIR] BIN" >&2
    exit 2
}

items=200
before=""
keep=""
with_sources=0
operations=0
steps=(StitchMainProcess StereoRotStitchMainProcess VideoTransferProcess)
while [ $# -gt 0 ]; do
    case "$1" in
        --items) items="${2:?}"; shift 2 ;;
        --before) before="${2:?}"; shift 2 ;;
        --steps) read -r -a steps <<< "${2:?}"; shift 2 ;;
        --sources) with_sources=1; shift ;;
        --operations) operations=1; shift ;;
        --keep) keep="${2:?}"; shift 2 ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -eq 1 ] || usage
[[ "$items" =~ ^[1-9][0-9]*$ ]] || { echo "--items takes a positive number" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is not installed (scripts/setup.sh lists it)" >&2; exit 1; }

here="$(cd "$(dirname "$0")" && pwd)"
sample_picture="$here/../examples/sample-project/extras/sources/lens_a.png"
# shellcheck source-path=SCRIPTDIR source=filing_syscalls/projects.sh
. "$here/filing_syscalls/projects.sh"

bin_folder () {
    local bin
    bin="$(cd "$1" 2>/dev/null && pwd)" || { echo "no folder $1" >&2; exit 1; }
    [ -x "$bin/zorv-run" ] || { echo "no zorv-run in $bin" >&2; exit 1; }
    echo "$bin"
}
now_bin="$(bin_folder "$1")"
before_bin=""
[ -n "$before" ] && before_bin="$(bin_folder "$before")"

for step in "${steps[@]}"; do
    declare -F "project_$step" >/dev/null || { echo "no project for the step $step" >&2; exit 2; }
done

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work="$(cd "$keep" && pwd)"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi

# Runs the step on the project under strace and writes its counts (see
# filing_syscalls/trace_calls.awk) to counts_file; fails unless every item
# was filed.
traced_run () {
    local bin="$1" step="$2" project="$3" current="$4" trace="$5" counts_file="$6"
    local stacks=()
    [ "$operations" -eq 1 ] && stacks=(-k)
    if ! (cd "$current" && strace -f "${stacks[@]}" -o "$trace" "$bin/zorv-run" "$step" "$project" > "$trace.out" 2>&1); then
        echo "$step failed on $project; the end of its output ($trace.out):" >&2
        tail -n 20 "$trace.out" >&2
        exit 1
    fi
    # Two results per item, and the HDR values of the videos.
    local filed
    filed="$(find "$project/results/videos" -maxdepth 1 -type f ! -name '.*' | wc -l)"
    if [ "$filed" -ne $((2 * items + 1)) ]; then
        echo "$step filed $filed files into results/videos/, not $((2 * items + 1)); its output is $trace.out" >&2
        exit 1
    fi
    awk -f "$here/filing_syscalls/trace_calls.awk" "$trace" > "$counts_file"
    [ -n "$keep" ] || rm -f "$trace" "$trace.out"
}

# Both runs of the step with the build in bin; the counts go to
# <counts>.first and <counts>.second.
measure () {
    local bin="$1" step="$2" counts="$3"
    local place
    place="$work/$(basename "$counts")"
    rm -rf "$place"
    mkdir -p "$place"
    current_folder "$bin" "$place/current"
    "project_$step" "$place/project"
    [ "$with_sources" -eq 1 ] && "sources_$step" "$place/project"
    traced_run "$bin" "$step" "$place/project" "$place/current" "$place/$step.first.trace" "$counts.first"
    "again_$step" "$place/project"
    traced_run "$bin" "$step" "$place/project" "$place/current" "$place/$step.second.trace" "$counts.second"
}

counts="$work/counts"
mkdir -p "$counts"
for step in "${steps[@]}"; do
    measure "$now_bin" "$step" "$counts/now.$step"
    [ -n "$before_bin" ] && measure "$before_bin" "$step" "$counts/before.$step"
    for run in first second; do
        echo "$step, $items items, $run run$([ "$with_sources" -eq 1 ] && echo ", sources there")"
        awk -v items="$items" -v operations="$operations" -f "$here/filing_syscalls/report.awk" \
            "$counts/now.$step.$run" ${before_bin:+"$counts/before.$step.$run"}
        echo
    done
done
