#!/usr/bin/env bash
# One entry point for a new machine: installs what is missing, builds, and then
#   sample  runs every built step in pipeline order on a copy of
#           examples/sample-project and shows what each filed, then the log
#   test    runs every test under AddressSanitizer and UndefinedBehaviorSanitizer,
#           and the threaded tests under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libopencv-dev libflann-dev liblz4-dev libeigen3-dev
          # run by the shipped overlay script, scripts/overlay-ffmpeg
          ffmpeg
          # compared against in the benchmarks only
          libtbb-dev libspdlog-dev rapidjson-dev nlohmann-json3-dev libpugixml-dev libnanoflann-dev libsimdjson-dev)

install_missing () {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs=$(nproc)

run_tests () {
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$jobs"
    ctest --preset asan -j "$jobs"
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan -j "$jobs"
    ctest --preset tsan -j "$jobs"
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
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$jobs" --target zorv-run stand-ins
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
