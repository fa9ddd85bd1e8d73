#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS]   (default 60)
# Builds the libFuzzer targets in build/fuzz with clang and runs every one of
# them (each executable named fuzz_<name>) for SECONDS seconds, starting from
# its stored seed corpus fuzz/corpus/<name>/, as many at once as there are
# processors (VELA_JOBS). New inputs go to build/fuzz/work/<name>/, findings
# to build/fuzz/artifacts/<name>/, the output of each run to
# build/fuzz/fuzz_<name>.log.
# Fails on any crash, leak, time-out or broken invariant.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/fuzz
jobs=${VELA_JOBS:-$(nproc)}

echo "== fuzz build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELA_BUILD_FUZZ=ON \
    -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_BENCH=OFF -DVELA_WERROR=ON >/dev/null
# Only the fuzz targets: the rest of the project is not run here.
cmake --build "$build" -j "$jobs" --target vela_fuzz_targets

mapfile -t targets < <(find "$build" -type f -perm -u+x -name 'fuzz_*' \
    -not -path '*/CMakeFiles/*' | sort)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets found in $build" >&2
    exit 1
fi

# fuzz_one EXE: runs one target for the given time; its status is the
# fuzzer's (not 0 on a finding).
fuzz_one() {
    local exe=$1 name=${1##*/fuzz_}
    local work=$build/work/$name artifacts=$build/artifacts/$name
    mkdir -p "$work" "$artifacts"
    local seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$work" "${seeds[@]}" >"$build/fuzz_$name.log" 2>&1
}

# Each target is one process on one processor: run them side by side.
declare -A running=() # pid -> target name
failed=()
reap() { # waits for one run to end and records its result
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    local name=${running[$pid]}
    unset "running[$pid]"
    if [ "$status" -ne 0 ]; then
        failed+=("$name")
        return
    fi
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$name.log" | tail -n 1)
    echo "== fuzz $name: ${runs:-?} executions, no finding"
}
for exe in "${targets[@]}"; do
    while [ ${#running[@]} -ge "$jobs" ]; do reap; done
    echo "== fuzz ${exe##*/fuzz_} for ${seconds}s"
    fuzz_one "$exe" &
    running[$!]=${exe##*/fuzz_}
done
while [ ${#running[@]} -gt 0 ]; do reap; done

for name in "${failed[@]}"; do
    tail -n 60 "$build/fuzz_$name.log" >&2
    echo "== fuzz $name: FINDING (log $build/fuzz_$name.log, inputs in $build/artifacts/$name)" >&2
done
[ ${#failed[@]} -eq 0 ]
