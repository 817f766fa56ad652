#!/usr/bin/env bash
# One entry point for a new machine: installs what is missing, builds, and then
#   sample  runs the reconstruction step on a copy of examples/sample-project
#           and shows what it filed and logged
#   test    runs every test under AddressSanitizer and UndefinedBehaviorSanitizer,
#           and the threaded tests under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libopencv-dev libflann-dev liblz4-dev libeigen3-dev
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

# The module loads its libraries from the current directory, so the step runs
# from build/bin, where the stand-in libraries are built.
run_sample () {
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$jobs" --target zorv-run stand-ins
    local project
    project="$(mktemp -d)/sample-project"
    cp -r examples/sample-project "$project"
    local rc=0
    (cd build/bin && ./zorv-run VOLMOMainProcess "$project") || rc=$?
    echo
    if [ -d "$project/results" ]; then
        echo "filed in $project/results (hard links to caches/):"
        (cd "$project" && find results | sort | while read -r f; do
            if [ -f "$f" ]; then echo "  $f  (links: $(stat -c %h "$f"))"; else echo "  $f/"; fi
        done)
    else
        echo "nothing filed: $project/results was not made"
    fi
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
