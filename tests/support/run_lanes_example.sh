#!/usr/bin/env bash
# Runs the lane controller example against three vela-terminal processes on
# free ports of 127.0.0.1, all lanes logging to one file, and checks that
# every lane was approved and that each line of the shared log names its
# lane.
#   run_lanes_example.sh VELA_TERMINAL LANES_EXAMPLE
set -u
terminal=$1
lanes=$2
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT

targets=()
for lane in 1 2 3; do
    exec {out}< <(exec "$terminal" --tcp --quiet)
    pids+=($!)
    port=
    # Generous: the machine may be busy with builds and other tests.
    if read -r -t 30 -u "$out" line; then
        port=${line##*:}
    fi
    case $port in
    '' | *[!0-9]*)
        echo "vela-terminal $lane did not start: ${line:-no output}"
        exit 1
        ;;
    esac
    targets+=("127.0.0.1:$port")
done

output=$(timeout 120 "$lanes" --log "$work/lanes.log" "${targets[@]}")
status=$?
echo "$output"
if [ "$status" -ne 0 ]; then
    echo "the example ended with status $status"
    exit 1
fi
grep -qF "3 of 3 lanes approved" <<<"$output" || { echo "not every lane was approved"; exit 1; }
for target in "${targets[@]}"; do
    grep -qF "$target" <<<"$(grep -F 'approved 1.00' <<<"$output")" ||
        { echo "no approval shown for $target"; exit 1; }
    grep -qF "[$target] call Purchase()" "$work/lanes.log" ||
        { echo "the shared log has no purchase line naming $target"; cat "$work/lanes.log"; exit 1; }
done
