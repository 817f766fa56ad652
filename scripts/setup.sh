#!/usr/bin/env bash
# One entry point for a new machine: installs what is missing, builds, and then
#   sample  runs every built step in pipeline order on a copy of
#           examples/sample-project and shows what each filed, then the log
#   test    runs every test under AddressSanitizer and UndefinedBehaviorSanitizer,
#           the threaded tests under ThreadSanitizer, every test again in the
#           optimised release build, and each fuzz program for a short time
# Each phase prints one line; the full logs stay in build/logs/, and a phase
# that fails names its log and shows the end of it. JOBS sets the build and
# test parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libopencv-dev libflann-dev liblz4-dev libeigen3-dev
          # run by the shipped overlay script, scripts/overlay-ffmpeg.in, which
          # holds its temporaries with flock
          ffmpeg util-linux
          # the fuzz programs: clang with its libFuzzer and sanitizer runtimes
          clang libclang-rt-14-dev
          # compared against in the benchmarks only, the tracer that
          # bench/filing_syscalls.sh counts system calls with, and the timer
          # of bench/filing_time.sh
          libtbb-dev libspdlog-dev rapidjson-dev nlohmann-json3-dev libpugixml-dev libnanoflann-dev libsimdjson-dev
          strace time
          # the check of names in the sources, tools/check_names.py
          python3)

logs=build/logs
jobs="${JOBS:-$(nproc)}"

# phase MESSAGE LOG COMMAND...: one line for the phase, the command's whole
# output in build/logs/LOG; on failure the log's place and its last lines.
phase () {
    local message="$1" log="$logs/$2"
    shift 2
    mkdir -p "$logs"
    local start=$SECONDS
    printf '%s... ' "$message"
    if ! "$@" >"$log" 2>&1; then
        echo "failed after $((SECONDS - start)) s"
        echo "the full log is $log; its last lines:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
    echo "$((SECONDS - start)) s"
}

install_missing () {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    phase "installing ${#missing[@]} packages (${missing[*]})" install.log apt_install "${missing[@]}"
}

apt_install () {
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$@"
}

# Configures and builds one preset, all targets or those named after it.
build_preset () {
    local preset="$1"
    shift
    phase "configuring ($preset)" "configure-$preset.log" cmake --preset "$preset"
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    phase "building ($preset)" "build-$preset.log" cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
}

# Runs one test preset; the test runner's closing line is shown.
test_preset () {
    local preset="$1"
    phase "running the tests ($preset)" "test-$preset.log" ctest --preset "$preset" -j "$jobs"
    grep -E "tests passed|tests failed" "$logs/test-$preset.log" | tail -n 1 | sed 's/^/  /' || true
}

run_tests () {
    # Names such as r1x or rax say nothing of what they hold: none may stand
    # outside comments and literals (the script lists each with its line).
    phase "checking names" names.log python3 tools/check_names.py
    for preset in asan tsan release; do
        build_preset "$preset"
        test_preset "$preset"
    done
    # The fuzz programs: every committed input, then a short run of each.
    build_preset fuzz fuzz-programs
    local fuzz_jobs=$((jobs > 1 ? jobs / 2 : 1))
    phase "fuzzing (each program ${FUZZ_SECONDS:-20} s, $fuzz_jobs at a time)" fuzz.log \
        env FUZZ_NO_BUILD=1 FUZZ_JOBS="$fuzz_jobs" scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"
    sed 's/^/  /' "$logs/fuzz.log"
}

# The steps in pipeline order. The module loads its libraries from the
# current directory, so every step runs from build/bin, where the stand-in
# libraries and scripts lie; build/bin also goes first on PATH for the
# scripts that a step finds by PATH search. A step's scripts/sample/<Step>.sh
# defines show_<Step>, which prints what that step filed, and may define
# prepare_<Step>, which readies the copy for it first.
sample_steps=(VOLMOMainProcess VOLMOMeshProcess StereoRotStitchMainProcess StitchMainProcess ImageROIProcess
              ImageFilterProcess CalibMainProcess VideoROIProcess VideoTransferProcess)

# The files below a folder of the project, with their sizes and link counts.
show_tree () {
    local folder="$1"
    if [ ! -d "$project/$folder" ]; then
        echo "  $folder: not made"
        return 0
    fi
    (cd "$project" && find "$folder" | sort | while read -r f; do
        if [ -f "$f" ]; then echo "  $f  ($(stat -c %s "$f") bytes, links: $(stat -c %h "$f"))"; else echo "  $f/"; fi
    done)
}

# A text file of the project, indented.
show_file () {
    if [ -f "$project/$1" ]; then
        echo "  $1:"
        tr -d '\r' < "$project/$1" | sed 's/^/    /'
        echo
    else
        echo "  $1: not written"
    fi
}

run_sample () {
    build_preset default zorv-run stand-ins
    local project
    project="$(mktemp -d)/sample-project"
    cp -r examples/sample-project "$project"
    local bin="$PWD/build/bin"
    local rc=0
    for step in "${sample_steps[@]}"; do
        [ -f "scripts/sample/$step.sh" ] || continue
        # shellcheck source=/dev/null
        . "scripts/sample/$step.sh"
        echo
        echo "== $step"
        if declare -F "prepare_$step" >/dev/null; then "prepare_$step"; fi
        if ! (cd "$bin" && PATH="$bin:$PATH" ./zorv-run "$step" "$project" > "$project/.last-run.txt" 2>&1); then
            rc=1
            echo "$step failed; its output:"
            cat "$project/.last-run.txt"
        fi
        echo "filed by $step:"
        "show_$step"
    done
    rm -f "$project/.last-run.txt"
    echo
    echo "$project/console.log:"
    [ -f "$project/console.log" ] && tr -d '\r' < "$project/console.log"
    return "$rc"
}

case "${1:-}" in
    sample) install_missing; run_sample ;;
    test) install_missing; run_tests ;;
    *) echo "usage: scripts/setup.sh sample | test" >&2; exit 2 ;;
esac
