#!/usr/bin/env bash
# In a real terminal (a private tmux server, 80 x 25): signals after a finished
# prediction end the program with 128 + the signal, restore the terminal and
# write the screen file; a printer command that never ends leaves the program
# responsive (the notice, Escape, signals); the F10 answer on the map's bottom
# row does not scroll the map.
#
# usage: terminal_ways_out_test.sh <path-to-zorp90> <source-dir>
set -u
zorp=$(realpath "$1")
src=$(realpath "$2")
tmp=$(mktemp -d)
sock=$tmp/tmux.sock
. "$src/tests/tmux_common.sh"
failures=0
# The printer commands that never end: a sleep of this run alone (its own
# fraction of a second), so that runs side by side do not see or end each
# other's.
never="sleep 1001.$$"
never_re="^sleep 1001\\.$$\$"
cleanup() {
    tm kill-server >/dev/null 2>&1
    pkill -f "$never_re" 2>/dev/null
    sleep 0.2
    rm -rf "$tmp" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok   $*"; }

mkdir "$tmp/data"
cp "$src/tests/app/golden/leo_noaa_1min/ZORP.TLE" "$src/tests/app/golden/leo_noaa_1min/ZORPGRND.DAT" \
    "$src/sample/ZORPCGA.MAP" "$tmp/data/"
chmod u+w "$tmp/data"/*
printf 'set -g status off\nset -g default-terminal screen\n' > "$tmp/tmux.conf"

write_exit_reporter "$tmp/run.pl"
tm -f "$tmp/tmux.conf" new-session -d -x 80 -y 25 -s z \
    "cd '$tmp' && env -i TERM="\$TERM" PATH='$PATH' HOME='$tmp' LANG=C.UTF-8 TZ=UTC PS1='$ ' bash --norc --noprofile"

start_zorp() {  # ARGS...
    tm send-keys -t z "clear" Enter
    tm clear-history -t z
    rm -f "$tmp/pid" "$tmp/screen"
    tm send-keys -t z "ZORP_PID_FILE='$tmp/pid' perl '$tmp/run.pl' '$zorp' -C data --clock '01-01-1992 00:00:00' --screen '$tmp/screen' $*" Enter
    wait_for "ENTER SELECTION" 10
}
zorp_pid() { cat "$tmp/pid"; }
expect_end() {  # NAME STATUS
    if ! wait_for "EXIT=" 8; then
        fail "$1: the program does not end"
        return 1
    fi
    wait_for "EXIT=$2 TTY=icanon,echo," 1 || { fail "$1: want EXIT=$2 with echo and icanon, got '$(pane | grep EXIT=)'"; return 1; }
}
type_keys() {  # each argument: a literal line, sent with Enter
    local line
    for line in "$@"; do
        tm send-keys -t z -l -- "$line"
        tm send-keys -t z Enter
        sleep 0.15
    done
}
# The prediction dialogue up to the report on the printer (file or command).
predict() {  # DURATION [MINIMUM-ELEVATION]
    tm send-keys -t z P
    wait_for "Enter start date" 5 || fail "no prediction dialogue"
    type_keys 05-01-91 00:00 "$1" 1 "${2:-0}" P
    wait_for "press any key" 5 || fail "no printer notice"
    tm send-keys -t z " "
    wait_for "SELECT satellite" 5 || fail "no satellite question"
    type_keys NOAA-11 0
}

# ---- Signals after a finished prediction ---------------------------------------------
for case in "TERM 143" "HUP 129" "INT 130"; do
    read -r sig status <<<"$case"
    if ! start_zorp --printer "'$tmp/out.prn'"; then fail "SIG$sig: no menu"; continue; fi
    predict 00:30
    wait_for "another INQUIRY" 5 || fail "SIG$sig: no closing question"
    tm send-keys -t z N
    wait_for "ENTER SELECTION" 5 || fail "SIG$sig: no menu after N"
    if [[ $sig == INT ]]; then tm send-keys -t z C-c; else kill -s "$sig" "$(zorp_pid)"; fi
    if expect_end "SIG$sig after a prediction" "$status"; then
        grep -q "ENTER SELECTION" "$tmp/screen" && ok "SIG$sig after a prediction: $status, screen file written" ||
            fail "SIG$sig after a prediction: no screen file"
    fi
done

# ---- A printer command that never ends -------------------------------------------------
# N at the closing question waits for it: the notice after a second, Escape stops it.
start_zorp --printer "'|cat > /dev/null; $never'" || fail "printer command: no menu"
predict 00:30
wait_for "another INQUIRY" 5 || fail "printer command: no closing question"
tm send-keys -t z N
if wait_for "Waiting for the printer command (ESC stops it)" 5; then
    ok "the waiting notice shows"
    tm send-keys -t z Escape
    wait_for "Printer command stopped" 6 && ok "Escape stops the command" || fail "Escape does not stop the command"
    sleep 0.3
    ! pgrep -f "$never_re" > /dev/null && ok "the command is gone" || fail "the command is still running"
    tm send-keys -t z " "
    wait_for "ENTER SELECTION" 5 || fail "no menu after the printer failure"
    tm send-keys -t z D
    expect_end "D after a stopped printer command" 0
else
    fail "no waiting notice"
fi
# A signal while waiting stops the command and then ends the program.
for case in "TERM 143" "INT 130"; do
    read -r sig status <<<"$case"
    start_zorp --printer "'|$never'" || { fail "SIG$sig while waiting: no menu"; continue; }
    predict 24:00 -90  # every row: more than the pipe holds, the writing waits
    wait_for "Waiting for the printer command" 6 || fail "SIG$sig: no waiting notice while writing"
    if [[ $sig == INT ]]; then tm send-keys -t z C-c; else kill -s "$sig" "$(zorp_pid)"; fi
    expect_end "SIG$sig while waiting for the printer" "$status" && ok "SIG$sig while waiting: $status"
    sleep 0.5
    ! pgrep -f "$never_re" > /dev/null || fail "SIG$sig: the printer command is still running"
done

# ---- The F10 answer on the map's bottom row does not scroll the map --------------------
start_zorp --clock-step 1 || fail "F10: no menu"
tm send-keys -t z R
sleep 1
tm send-keys -t z F9
wait_for "Data for Groundstation" 6 || fail "F10: no map view"
tm send-keys -t z F10
wait_for "WHICH SATELLITE" 6 || fail "F10: no question"
before=$(pane | sed -n 1,24p)
tm send-keys -t z -l "$(printf 'X%.0s' $(seq 1 70))"
sleep 0.5
after=$(pane | sed -n 1,24p)
[[ "$before" == "$after" ]] && ok "a long F10 answer does not scroll the map" ||
    { fail "the map scrolled under a long F10 answer"; diff <(echo "$before") <(echo "$after") | head -6; }
tm send-keys -t z Enter
sleep 0.3
tm send-keys -t z Escape
wait_for "ENTER SELECTION" 6 || fail "F10: no menu after Escape"
tm send-keys -t z D
expect_end "D after the map" 0

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "PASS"
