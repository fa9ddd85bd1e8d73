#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: the normal
# build (with the 32-bit Java binding), its installation and Debian packages
# used as an application would use them, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and a bounded fuzz run. Warnings are errors here.
# Each stage reports its wall time and the CPU time (user + system) of the
# processes it ran; a table of all stages closes the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

# CPU time, in clock ticks, of this shell's finished children (fields 16
# and 17 of /proc/PID/stat: user and system time of waited-for children).
ticks_per_second=$(getconf CLK_TCK)
children_cpu_ticks() {
    local stat
    stat=$(</proc/$$/stat)
    stat=${stat##*) } # the command name may hold spaces; fields follow ") "
    read -r -a fields <<<"$stat"
    echo $((fields[13] + fields[14]))
}
stage_report=()
# stage NAME COMMAND...: runs the command as one timed stage.
stage() {
    local name=$1 start_wall start_cpu wall cpu line
    shift
    start_wall=$EPOCHREALTIME
    start_cpu=$(children_cpu_ticks)
    "$@"
    wall=$(awk -v a="$start_wall" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    cpu=$(awk -v t="$(($(children_cpu_ticks) - start_cpu))" -v hz="$ticks_per_second" \
        'BEGIN { printf "%.1f", t / hz }')
    line=$(printf '%-22s wall %7s s   cpu %7s s' "$name" "$wall" "$cpu")
    echo "== time: $line"
    stage_report+=("$line")
}
print_stage_report() {
    echo "== stage times (cpu: user + system of all processes of the stage)"
    printf '   %s\n' "${stage_report[@]}"
}

stage install-deps scripts/install-deps.sh

configure() { # build directory, cmake arguments...
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DVELA_BUILD_TESTS=ON -DVELA_WERROR=ON "$@" >/dev/null
}
build_stage() { # build directory, cmake arguments...
    configure "$@"
    cmake --build "$1" -j "$jobs"
}
# Most tests wait on the emulated terminal's timers and use little processor
# time: several per processor keep both busy.
test_jobs=$((jobs * 3))
test_stage() { # build directory, ctest arguments...
    local dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$test_jobs" "$@")
}

# The ThreadSanitizer run executes the tests labelled "threaded" only, so it
# builds only what they run: the build outputs that the release build's
# list of those tests names (their programs, and files given to scripts).
# Prints the outputs, or "all" when the list names one that the build
# cannot make.
threaded_outputs() { # release build, sanitizer build
    local release=$1 build=$2 output
    local outputs=()
    while read -r output; do
        output=${output#"$release"/}
        if ! ninja -C "$build" -t query "$output" >/dev/null 2>&1; then
            echo all
            return
        fi
        outputs+=("$output")
    done < <(ctest --test-dir "$release" -N -L threaded --show-only=json-v1 |
        jq -r --arg dir "$release/" '.tests[].command[] | select(startswith($dir))' | sort -u)
    echo "${outputs[@]}"
}
# One line per threaded test: its command with the build folder left out
# (the displayed names of parameterised tests may differ between builds).
threaded_test_commands() { # build
    ctest --test-dir "$1" -N -L threaded --show-only=json-v1 |
        jq -r --arg dir "$1/" '.tests[] | [.command[] | ltrimstr($dir)] | join(" ")' | sort
}
tsan_build_stage() { # build directory, cmake arguments...
    local dir=$1 outputs
    configure "$@"
    outputs=$(threaded_outputs "$root/build/release" "$dir")
    if [ "$outputs" = all ]; then
        cmake --build "$dir" -j "$jobs"
    else
        # shellcheck disable=SC2086 # one output per word
        cmake --build "$dir" -j "$jobs" --target $outputs
    fi
}
# Every threaded test of the release build must have run under
# ThreadSanitizer: none may be missing because its program was not built.
check_threaded_tests_ran() { # sanitizer build
    local missing
    missing=$(comm -23 <(threaded_test_commands "$root/build/release") \
        <(threaded_test_commands "$root/$1"))
    if [ -n "$missing" ]; then
        echo "threaded tests missing from $1:" >&2
        echo "$missing" >&2
        return 1
    fi
}

echo "== release build"
stage release-build build_stage build/release -DVELA_BUILD_JNI32=ON
echo "== release tests"
stage release-tests test_stage build/release
echo "== installation and packages"
stage install-check scripts/check-install.sh build/release
stage package-check scripts/check-packages.sh build/release
echo "== asan build"
stage asan-build build_stage build/asan -DVELA_SANITIZE=address,undefined -DVELA_BUILD_BENCH=OFF
echo "== asan tests"
stage asan-tests test_stage build/asan
echo "== tsan build (the programs of the threaded tests)"
stage tsan-build tsan_build_stage build/tsan -DVELA_SANITIZE=thread -DVELA_BUILD_BENCH=OFF
echo "== tsan tests"
stage tsan-tests test_stage build/tsan -L threaded
check_threaded_tests_ran build/tsan

# A short fixed fuzz run; scripts/fuzz.sh SECONDS runs a longer one.
if [ -x scripts/fuzz.sh ]; then
    stage fuzz scripts/fuzz.sh "${VELA_FUZZ_SECONDS:-30}"
fi
print_stage_report
echo "== all test runs passed"
