#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: the normal
# build (with the 32-bit Java binding), its installation and Debian packages
# used as an application would use them, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and a bounded fuzz run. Warnings are errors here.
# The tests of one build run while the next build compiles: the tests mostly
# wait, the compiler keeps the processors busy. Their output goes to
# build/logs/NAME.log and is shown when they end.
# Each stage reports its wall time and the CPU time (user + system) of the
# processes it ran; a table of all stages closes the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
logs=$root/build/logs
mkdir -p "$logs"
report=$logs/stage-times.txt
: >"$report"

# CPU time, in clock ticks, of the finished children of the shell PID
# (fields 16 and 17 of /proc/PID/stat: user and system time of waited-for
# children).
ticks_per_second=$(getconf CLK_TCK)
children_cpu_ticks() { # pid
    local stat
    stat=$(</proc/"$1"/stat)
    stat=${stat##*) } # the command name may hold spaces; fields follow ") "
    read -r -a fields <<<"$stat"
    echo $((fields[13] + fields[14]))
}
# stage NAME COMMAND...: runs the command as one timed stage.
stage() {
    local name=$1 self=$BASHPID start_wall start_cpu wall cpu line
    shift
    start_wall=$EPOCHREALTIME
    start_cpu=$(children_cpu_ticks "$self")
    "$@"
    wall=$(awk -v a="$start_wall" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    cpu=$(awk -v t="$(($(children_cpu_ticks "$self") - start_cpu))" -v hz="$ticks_per_second" \
        'BEGIN { printf "%.1f", t / hz }')
    line=$(printf '%-22s wall %7s s   cpu %7s s' "$name" "$wall" "$cpu")
    echo "== time: $line"
    echo "$line" >>"$report"
}
print_stage_report() {
    echo "== stage times (cpu: user + system of all processes of the stage;"
    echo "   stages marked with * ran beside the build before them)"
    sed 's/^/   /' "$report"
}

# beside NAME COMMAND...: starts the command (stages named with a leading
# "*") in the background, in a process group of its own, with its output in
# build/logs/NAME.log; after_beside waits for it and shows that output.
beside_pid=
beside_name=
beside() {
    beside_name=$1
    shift
    echo "== $beside_name (beside the next build; output in build/logs/$beside_name.log)"
    set -m
    ("$@") >"$logs/$beside_name.log" 2>&1 &
    beside_pid=$!
    set +m
}
after_beside() {
    local status=0
    wait "$beside_pid" || status=$?
    beside_pid=
    echo "== $beside_name"
    cat "$logs/$beside_name.log"
    if [ "$status" -ne 0 ]; then
        echo "== $beside_name FAILED (status $status)" >&2
        exit "$status"
    fi
}
# A stage that fails ends the run: stop what runs beside it.
stop_beside() {
    if [ -n "$beside_pid" ]; then
        kill -- -"$beside_pid" 2>/dev/null || true
    fi
}
trap stop_beside EXIT

configure() { # build directory, cmake arguments...
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DVELA_BUILD_TESTS=ON -DVELA_WERROR=ON "$@" >/dev/null
}
# The builds run at a lower priority than the tests beside them (see below),
# which mostly wait on timers and must not be starved of the processor.
build_stage() { # build directory, cmake arguments...
    configure "$@"
    nice -n 10 cmake --build "$1" -j "$jobs"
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
        nice -n 10 cmake --build "$dir" -j "$jobs"
    else
        # shellcheck disable=SC2086 # one output per word
        nice -n 10 cmake --build "$dir" -j "$jobs" --target $outputs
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

# The stages that run beside a build.
release_checks() {
    stage "*release-tests" test_stage build/release
    stage "*install-check" scripts/check-install.sh build/release
    stage "*package-check" scripts/check-packages.sh build/release
}
asan_tests() {
    stage "*asan-tests" test_stage build/asan
}
tsan_tests() {
    stage "*tsan-tests" test_stage build/tsan -L threaded
    check_threaded_tests_ran build/tsan
}

stage install-deps scripts/install-deps.sh

echo "== release build"
stage release-build build_stage build/release -DVELA_BUILD_JNI32=ON
beside release-checks release_checks
echo "== asan build"
stage asan-build build_stage build/asan -DVELA_SANITIZE=address,undefined -DVELA_BUILD_BENCH=OFF
after_beside

beside asan-tests asan_tests
echo "== tsan build (the programs of the threaded tests)"
stage tsan-build tsan_build_stage build/tsan -DVELA_SANITIZE=thread -DVELA_BUILD_BENCH=OFF
after_beside

beside tsan-tests tsan_tests
# A short fixed fuzz run; scripts/fuzz.sh SECONDS runs a longer one.
if [ -x scripts/fuzz.sh ]; then
    stage fuzz nice -n 10 scripts/fuzz.sh "${VELA_FUZZ_SECONDS:-30}"
fi
after_beside

print_stage_report
echo "== all test runs passed"
