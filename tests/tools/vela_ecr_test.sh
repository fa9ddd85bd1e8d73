#!/usr/bin/env bash
# vela-ecr against vela-terminal, as a user runs them.
#   vela_ecr_test.sh VELA_ECR VELA_TERMINAL CASE
# Each CASE starts its own terminal (TCP on a free port of 127.0.0.1, or a
# pseudo-terminal), runs vela-ecr and checks its output and exit status.
set -u
ecr=$1
terminal=$2
case_name=$3
work=$(mktemp -d)
terminal_pid=
cleanup() {
    if [ -n "$terminal_pid" ]; then
        kill "$terminal_pid" 2>/dev/null
        wait "$terminal_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Starts vela-terminal with the given options; sets $connection to the
# vela-ecr connection option. Its event lines go to $work/terminal.out.
start_terminal() {
    # A fresh file each time: the line of an earlier terminal must not be read.
    rm -f "$work/terminal.out"
    : >"$work/terminal.out"
    "$terminal" "$@" >>"$work/terminal.out" 2>&1 &
    terminal_pid=$!
    local deadline=$((SECONDS + 10)) line=
    while [ $SECONDS -lt $deadline ]; do
        line=$(head -n 1 "$work/terminal.out")
        case $line in
        "listening on "*)
            connection="--tcp=${line#listening on }"
            return 0
            ;;
        "serial device: "*)
            connection="--serial=${line#serial device: }"
            return 0
            ;;
        esac
        kill -0 "$terminal_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "vela-terminal did not start: $(cat "$work/terminal.out")"
    exit 1
}

# Stops the running terminal (with SIGKILL when $1 is -9) and starts another
# with the remaining options.
restart_terminal() {
    local signal=-TERM
    if [ "$1" = -9 ]; then
        signal=-KILL
        shift
    fi
    kill "$signal" "$terminal_pid" && wait "$terminal_pid" 2>/dev/null
    start_terminal "$@"
}

# Runs vela-ecr (bounded); $status, $work/out and $work/err hold the outcome.
run() {
    timeout 60 "$ecr" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

# expect STATUS TEXT...: the last run ended with STATUS and its standard
# output holds every TEXT.
expect() {
    local want=$1 text
    shift
    [ "$status" -eq "$want" ] || fail "vela-ecr $last: exit $status, expected $want; stderr: $(cat "$work/err")"
    for text in "$@"; do
        grep -qF -- "$text" "$work/out" || fail "vela-ecr $last: output lacks '$text': $(cat "$work/out")"
    done
}

expect_err() {
    grep -qF -- "$1" "$work/err" || fail "vela-ecr $last: standard error lacks '$1': $(cat "$work/err")"
}

# json_is FILTER: the JSON output of the last run gives true for FILTER.
json_is() {
    jq -e "$1" "$work/out" >/dev/null || fail "vela-ecr $last: JSON fails '$1': $(cat "$work/out")"
}

# check ARGS... -- STATUS TEXT...: a text run and a --json run of a command.
check() {
    local args=()
    while [ "$1" != -- ]; do
        args+=("$1")
        shift
    done
    shift
    last="${args[*]}"
    run "$connection" "${args[@]}"
    expect "$@"
    run "$connection" --json "${args[@]}"
    json_is ".command == \"${args[0]}\" and .result == \"approved\""
}

every_command() {
    echo hello >"$work/file.bin"
    check ping -- 0 "result  approved"
    check info -- 0 "terminal_id    VT000001" "terminal_info  MODEL=VT-1"
    check check-connection -- 0 "response_code  0"
    check purchase 125.50 --add 1 --merchant 0 -- 0 "amount         125.50" "add_amount     1.00" \
        "rrn            123456789012" "card           516875******1234" "СУМА: 125.50 UAH"
    json_is '.amount == 12550 and .auth_code == "A1B2C3" and (.receipt | contains("ДЯКУЄМО"))'
    check purchase --minor 250 -- 0 "amount         2.50"
    check purchase 0.5 -- 0 "amount         0.50"
    check refund 10.00 --rrn 987654321098 -- 0 "rrn            987654321098" "ПОВЕРНЕННЯ"
    # Each check runs twice: the purchases above are invoices 101 to 106, the
    # refunds 107 and 108. A transaction is voided once.
    last="void 101"
    run "$connection" void 101
    expect 0 "invoice        101"
    run "$connection" --json void 102
    json_is '.command == "void" and .result == "approved" and .invoice == 102'
    check completion 50 --rrn 987654321098 --invoice 7 -- 0 "amount         50.00" "invoice        7"
    check confirm -- 0 "response_code  0"
    check cancel -- 0 "result  approved"
    # Totals of the batch: the voided purchases of 125.50 are cancelled.
    check totals -- 0 "debit_count       6" "debit_amount      106.00" "cancelled_count   2" \
        "cancelled_amount  251.00"
    check totals --print -- 0 "credit_amount     20.00" "TERMINAL VT000001"
    check journal -- 0 "TERMINAL VT000001"
    check last-settlement -- 0 "TERMINAL VT000001"
    check receipt -- 0 "RRN 123456789012"
    check receipt --invoice 107 -- 0 "RRN 987654321098" "ПОВЕРНЕННЯ"
    check txn count -- 0 "txn_count  10"
    check txn get --order 1 -- 0 "rrn            123456789012" "invoice        101"
    check txn get --invoice 103 -- 0 "invoice        103" "amount         2.50"
    check settlement -- 0 "debit_count       6" "debit_amount      106.00"
    check txn count -- 0 "txn_count  0"
    check datafile --out "$work/data" -- 0 "bytes   1191"
    grep -q "^DATA;40;" "$work/data" || fail "datafile: $work/data lacks its last line"
    check send-file "$work/file.bin" --type 1 --command 5 -- 0 "result  approved"
}

case $case_name in
tcp)
    start_terminal --tcp
    every_command
    ;;
pty)
    start_terminal --pty
    every_command
    ;;
usage)
    for args in "" "--tcp 127.0.0.1:1" "--tcp=nohost purchase 1" "--tcp 127.0.0.1:9 purchase 1.555" \
        "--tcp 127.0.0.1:9 refund 1" "--tcp 127.0.0.1:9 txn get" "--bogus ping" "--log-level 4 ping" \
        "--tcp 127.0.0.1:9 fly"; do
        last=$args
        # shellcheck disable=SC2086
        run $args
        expect 2
    done
    last=--help
    run --help
    expect 0 "Usage: vela-ecr" "list-ports"
    last=--version
    run --version
    expect 0 "vela-ecr (velaecr) 1.5.20"
    ;;
no-terminal)
    # A port nobody listens on: a closed terminal.
    start_terminal --tcp
    port=${connection##*:}
    kill "$terminal_pid" && wait "$terminal_pid" 2>/dev/null
    terminal_pid=
    last="purchase against a closed port"
    run --tcp "127.0.0.1:$port" purchase 1
    expect 3
    expect_err "no connection to 127.0.0.1:$port"
    run --tcp "127.0.0.1:$port" --json ping
    expect 3
    json_is '.result == "no connection"'
    ;;
decline)
    start_terminal --tcp --decline "51:Недостатньо коштів"
    last="purchase, declined"
    run "$connection" purchase 10
    expect 1 "result         declined" "response_code  51"
    expect_err "declined, error kind 4, response code 51: Недостатньо коштів"
    run "$connection" --json purchase 10
    expect 1
    json_is '.result == "declined" and .response_code == 51 and .description == "Недостатньо коштів" and .rrn == null'
    run "$connection" --quiet purchase 10
    expect 1
    [ -s "$work/out" ] && fail "--quiet printed: $(cat "$work/out")"
    expect_err "declined"
    ;;
timeout)
    start_terminal --tcp --hold
    last="purchase --timeout 1 -v against --hold"
    run "$connection" --timeout 1 -v purchase 10
    expect 4 "result         cancelled"
    expect_err "cancelled"
    # The last status message stays while the terminal holds, so -v shows it.
    expect_err "terminal: Введіть PIN"
    eots=$(grep -c -- "<- EOT" "$work/terminal.out")
    [ "$eots" -eq 1 ] || fail "the terminal saw $eots EOT bytes, expected 1"
    ;;
trace)
    start_terminal --tcp
    last="--trace purchase"
    run "$connection" --trace purchase --minor 12550
    expect 0
    # The request: 60 body bytes, with the amount 12550 (00 00 31 06).
    grep -q "sent 64 bytes: 02 00 3C .*00 00 31 06" "$work/err" || fail "no request frame in the trace: $(cat "$work/err")"
    grep -q "received 1 byte: 06" "$work/err" || fail "no ACK in the trace"
    last="--log FILE --log-level 3"
    run "$connection" --log "$work/ecr.log" --log-level 3 ping
    expect 0
    grep -q "sent .* bytes: 02 " "$work/ecr.log" || fail "no frame in $work/ecr.log"
    [ "$(stat -c %a "$work/ecr.log")" = 640 ] || fail "log mode $(stat -c %a "$work/ecr.log")"
    ;;
decode)
    dump="00 00 00 01 00 00 00 04 00 00 00 01 00 00 00 02 00 00 00 04 00 00 00 01"
    dump+=" 00 00 00 03 00 00 00 04 00 00 31 06 00 00 00 21 00 00 00 04 00 00 00 00"
    dump+=" 00 00 00 2D 00 00 00 04 00 00 00 00"
    last="decode (60-byte dump)"
    # shellcheck disable=SC2086
    run decode $dump
    expect 0 "MsgType(1)" "TxnType(2)" "Amount(3)" "12550" "MerchIdx(33)" "AddAmount(45)" "big-endian"
    run --json decode "sent 64 bytes: 02 00 3C $dump 36"
    expect 0
    json_is '.frame == "data" and .length == 60 and .checksum == "bad" and ."Amount(3)" == 12550'
    # A whole trace line of an answer (little-endian), masked bytes included.
    run decode "13/12/2026 03:45:57 7f295b53d6c0 received 34 bytes: 02 00 1E 04 00 00 00 0C 00 00 00 34 31 31 31 31 31 ** ** 31 31 31 31 0F 00 00 00 02 00 00 00 4F 4B 00"
    expect 0 "little-endian" "PAN(4)            411111**1111" "ResponseText(15)  OK"
    run decode 02 00 zz
    expect 2
    ;;
script)
    cat >"$work/scenario" <<'SCENARIO'
# two status messages, then a decline
status Вставте картку
status Введіть PIN
decline 55 Невірний PIN
SCENARIO
    start_terminal --tcp --script "$work/scenario"
    last="purchase against the scenario"
    run "$connection" purchase 10
    expect 1 "response_code  55"
    expect_err "Невірний PIN"
    statuses=$(grep -c -- "-> frame 12 " "$work/terminal.out")
    [ "$statuses" -eq 2 ] || fail "the terminal sent $statuses status frames, expected 2"
    # The scenario is used up: the next request gets the usual answer.
    run "$connection" purchase 10
    expect 0 "result         approved"
    ;;
terminal-options)
    for args in --help --version; do
        "$terminal" "$args" >"$work/out" 2>&1 || fail "vela-terminal $args: exit $?"
    done
    grep -q "^vela-terminal (velaecr) " "$work/out" || fail "vela-terminal --version: $(cat "$work/out")"
    for args in "--bogus" "--tcp 70000" "--fault melt" "--decline x" "--script /nonexistent" \
        "--fault lost-ack:x" "--complete-after-loss soon"; do
        # shellcheck disable=SC2086
        "$terminal" $args >/dev/null 2>&1
        got=$?
        [ "$got" -eq 2 ] || fail "vela-terminal $args: exit $got, expected 2"
    done
    printf 'status ok\nwobble\n' >"$work/bad.scenario"
    "$terminal" --tcp --script "$work/bad.scenario" >/dev/null 2>"$work/err"
    got=$?
    [ "$got" -eq 2 ] || fail "a bad scenario: exit $got, expected 2"
    grep -q "line 2: not understood" "$work/err" || fail "a bad scenario: $(cat "$work/err")"
    # Another loopback address than the default one.
    start_terminal --tcp --bind 127.0.0.2
    [ "${connection%:*}" = "--tcp=127.0.0.2" ] || fail "--bind: $connection"
    last="ping via --bind"
    run "$connection" ping
    expect 0
    kill "$terminal_pid" && wait "$terminal_pid" 2>/dev/null
    # Each fault spoils one request; the next one is answered as usual.
    for fault in nak badsum eot close; do
        start_terminal --tcp --fault "$fault"
        last="purchase against --fault $fault"
        run "$connection" purchase 1
        expect 1 "result  failed"
        run "$connection" purchase 1
        expect 0
        kill "$terminal_pid" && wait "$terminal_pid" 2>/dev/null
    done
    # A terminal that never answers, not even the cancel.
    start_terminal --tcp --fault silence:1 --statuses 3
    last="ping against --fault silence"
    run "$connection" --timeout 1 ping
    expect 4
    ;;
batch-state)
    state="$work/terminal.batch"
    start_terminal --tcp --state "$state"
    last="payments against --state"
    run "$connection" purchase 10
    expect 0 "invoice        101" "batch          1"
    # A text with a blank and a per cent sign is kept as it came.
    run "$connection" refund 4 --rrn "55 5%"
    expect 0 "invoice        102"
    run "$connection" void 101
    expect 0
    # Killed without a chance to save: the batch was on disk after each change.
    restart_terminal -9 --tcp --state "$state"
    last="the batch after a restart"
    run "$connection" txn count
    expect 0 "txn_count  2"
    run "$connection" txn get --order 0
    expect 0 "invoice        102" "rrn            55 5%" "amount         4.00"
    run "$connection" totals
    expect 0 "credit_amount     4.00" "cancelled_count   1" "cancelled_amount  10.00"
    run "$connection" settlement
    expect 0 "cancelled_amount  10.00"
    restart_terminal --tcp --state "$state"
    last="the batch after a settlement and a restart"
    run "$connection" txn count
    expect 0 "txn_count  0"
    run "$connection" purchase 1
    expect 0 "invoice        103" "batch          2"
    # A file that is not a batch is refused and left as it was.
    echo "not a batch" >"$work/bad.batch"
    "$terminal" --tcp --state "$work/bad.batch" >/dev/null 2>"$work/err"
    got=$?
    [ "$got" -eq 2 ] || fail "a bad state file: exit $got, expected 2"
    grep -q "cannot use the state file" "$work/err" || fail "a bad state file: $(cat "$work/err")"
    [ "$(cat "$work/bad.batch")" = "not a batch" ] || fail "the bad state file was changed"
    ;;
lost-payments)
    # Committed, then cut: after the ACK, after the status messages, and
    # the final answer sent with its ACK lost.
    start_terminal --tcp --no-batch-number --fault lost-after-ack --fault lost-after-status \
        --fault lost-ack
    last="ping with payment faults armed"
    run "$connection" ping
    expect 0
    last="purchase against lost-after-ack"
    run "$connection" purchase 1
    expect 1 "result  failed"
    last="purchase against lost-after-status"
    run "$connection" -v purchase 2
    expect 1 "result  failed"
    expect_err "terminal: Введіть PIN"
    last="purchase against lost-ack"
    run "$connection" purchase 3
    expect 0 "amount         3.00" "invoice        103"
    last="the batch of the cut payments"
    run "$connection" txn count
    expect 0 "txn_count  3"
    run "$connection" txn get --order 2
    expect 0 "amount         2.00" "invoice        102"
    grep -q "^batch " "$work/out" && fail "--no-batch-number: $(cat "$work/out")"
    # A scenario: a status message, the commit, then the link lost.
    printf 'status Вставте картку\ncommit\nfault close\n' >"$work/lost.scenario"
    restart_terminal --tcp --script "$work/lost.scenario"
    last="purchase against status, commit, fault close"
    run "$connection" purchase 5
    expect 1 "result  failed"
    run "$connection" txn get --order 0
    expect 0 "amount         5.00" "invoice        101"
    # Cut before its commit, the payment goes on in the terminal, which is
    # busy meanwhile.
    restart_terminal --tcp --fault close --complete-after-loss 600000
    last="purchase against --fault close --complete-after-loss"
    run "$connection" purchase 7
    expect 1 "result  failed"
    run "$connection" txn count
    expect 1 "result  declined"
    expect_err "declined, error kind 4: Термінал зайнятий"
    ;;
list-ports)
    last=list-ports
    run list-ports
    expect 0
    run --json list-ports
    json_is '.ports | type == "array"'
    ;;
journal)
    # A payment whose answer is lost after the terminal committed it: in
    # doubt, the next payment refused, then resolved from the batch.
    start_terminal --tcp --fault lost-after-status
    last="purchase --journal, answer lost"
    run "$connection" --journal "$work/journal" purchase 10
    expect 4 "result  in doubt"
    expect_err "run resolve"
    [ "$(stat -c %a "$work/journal")" = 640 ] || fail "journal mode $(stat -c %a "$work/journal")"
    last="purchase --journal while in doubt"
    run "$connection" --journal "$work/journal" purchase 10
    expect 1 "result  refused"
    expect_err "outcome is unknown"
    last="resolve"
    run "$connection" --journal "$work/journal" --json resolve
    expect 0
    json_is '.result == "approved" and .amount == 1000 and .invoice > 0 and .rrn != null'
    run "$connection" --journal "$work/journal" resolve
    expect 5 "result  nothing in doubt"
    last="resolve without --journal"
    run "$connection" resolve
    expect 2
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
