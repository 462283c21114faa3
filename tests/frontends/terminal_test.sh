#!/usr/bin/env bash
# Drives zorp90 in a real terminal (a private tmux server, 80 x 25) and checks
# what the terminal shows against the scripted front-end's screen file for the
# same keys, the decoding of Enter and Backspace, the bell and its limit, the
# window-size message and recovery, the braille map, and that every way out
# (D, a fatal error, SIGINT, SIGTERM, SIGHUP, SIGQUIT) leaves the terminal
# usable; a terminal type that cannot place the cursor is refused.
#
# usage: terminal_test.sh <path-to-zorp90> <source-dir>
set -u
zorp=$(realpath "$1")
src=$(realpath "$2")
tmp=$(mktemp -d)
sock=$tmp/tmux.sock
. "$src/tests/tmux_common.sh"
failures=0
clock="01-20-2018 12:00:00"

cleanup() {
    tm kill-server >/dev/null 2>&1
    sleep 0.2
    rm -rf "$tmp" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cp -r "$src/sample" "$tmp/data"
mkdir "$tmp/empty"

cat >"$tmp/tmux.conf" <<EOF
set -g status off
set -g default-terminal screen
set -g history-limit 2000
set -g monitor-bell on
set -g bell-action any
set-hook -g alert-bell 'run-shell "echo bell >> $tmp/bells"'
EOF
: >"$tmp/bells"

write_exit_reporter "$tmp/run.pl"

tm -f "$tmp/tmux.conf" new-session -d -x 80 -y 25 -s z \
    "cd '$tmp' && env -i TERM="\$TERM" PATH='$PATH' HOME='$tmp' LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile"

# The visible pane, trailing blank lines dropped.
pane() { tm capture-pane -p -t z | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# The pane with its history.
pane_all() { tm capture-pane -p -S - -t z; }

# wait_for TEXT [SECONDS]: until the visible pane holds TEXT.
scripted_screen() {
    printf '%s' "$1" >"$tmp/keys"
    "$zorp" -C "$tmp/data" --clock "$clock" --keys "$tmp/keys" --screen "$tmp/screen.txt" \
        2>/dev/null >/dev/null
    sed -e 's/ *$//' "$tmp/screen.txt" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}

# expect_screen NAME EXPECTED: the pane comes to show EXPECTED.
expect_screen() {
    local name=$1 expected=$2 i
    for ((i = 0; i < 50; i++)); do
        [[ "$(pane)" == "$expected" ]] && return 0
        sleep 0.1
    done
    fail "$name: the terminal does not show the emulated screen"
    diff <(echo "$expected") <(pane) | head -20
    return 1
}

# start_zorp [VAR=VALUE] ARGS...: runs zorp90 in the pane; when it ends, the
# pane shows "EXIT=<status> TTY=<modes>,".
start_zorp() {
    local envs=""
    [[ "${1:-}" == *=* ]] && { envs=$1; shift; }
    tm send-keys -t z "clear" Enter
    tm clear-history -t z
    rm -f "$tmp/pid"
    tm send-keys -t z "ZORP_PID_FILE='$tmp/pid' perl '$tmp/run.pl' env $envs '$zorp' $*" Enter
}

zorp_pid() { cat "$tmp/pid"; }

# expect_end NAME STATUS: the program ends with STATUS, terminal modes normal.
expect_end() {
    if ! wait_for "EXIT=" 5; then
        fail "$1: the program does not end"
        return 1
    fi
    local want="EXIT=$2 TTY=icanon,echo,"
    wait_for "$want" 1 || fail "$1: want '$want', got '$(pane | grep EXIT=)'"
}

# The shell in the pane takes commands and the terminal is in its normal
# modes again (echo and canonical input on).
check_tty_sane() {
    local name=$1
    tm send-keys -t z "echo \"TTY=\$(stty -a | tr -s ' ;' '\\n\\n' | grep -xE -- '-?(echo|icanon)' | tr '\\n' ,)\"" Enter
    if ! wait_for "TTY=" 5; then
        fail "$name: the shell does not answer after the program ended"
    elif ! wait_for "TTY=icanon,echo," 2; then
        fail "$name: terminal modes not restored: $(pane | grep TTY=)"
    fi
}

menu=$(scripted_screen "")
[[ "$menu" == *"ENTER SELECTION"* ]] || fail "scripted run gives no main menu"

# ---- The main menu as the terminal shows it -------------------------------------
start_zorp -C data --clock "'$clock'"
if ! wait_for "ENTER SELECTION" 10; then
    fail "no main menu in the terminal"
    pane
    exit 1
fi
expect_screen "main menu" "$menu"
# The menu's 18 rows leave the cursor visible at the start of row 19.
cursor=$(tm display -p -t z '#{cursor_flag} #{cursor_x} #{cursor_y}')
[[ "$cursor" == "1 0 18" ]] || fail "menu cursor: want visible at row 19 column 1, got flag/x0/y0 '$cursor'"

# ---- Bell: an invalid key beeps, at most once a second -----------------------------
tm send-keys -t z X
sleep 0.3
tm send-keys -t z X X
sleep 0.4
n1=$(wc -l <"$tmp/bells")
sleep 0.8
tm send-keys -t z X
sleep 0.4
n2=$(wc -l <"$tmp/bells")
[[ "$n1" == 1 && "$n2" == 2 ]] || fail "bells: want 1 then 2, got $n1 then $n2"
expect_screen "menu after invalid keys" "$menu"

# ---- Line entry with Backspace and Enter: element display -------------------------
# Backspace comes as the terminal's own backspace key (a sequence curses
# decodes) and as a bare ^H; under vt100 the key sends a bare DEL instead.
name="NOAA 18"
elements=$(scripted_screen "SZQ<BS><BS>$name<Enter>")
[[ "$elements" == *"$name"* ]] || fail "scripted element display does not name $name"
back=$(scripted_screen "SZQ<BS><BS>$name<Enter><Enter>")
line_entry() {  # line_entry TERM ENTER-KEY
    tm send-keys -t z S
    tm send-keys -t z -l "ZQ"
    tm send-keys -t z BSpace C-h
    tm send-keys -t z -l "$name"
    tm send-keys -t z Enter
    expect_screen "element display ($1)" "$elements"
    # Enter (or ^J) alone leaves the element display for the menu.
    tm send-keys -t z "$2"
    expect_screen "after the element display ($1)" "$back"
}
line_entry screen Enter

# ---- Window size: a message when too small, the screen again when large enough -------
tm resize-window -t z -x 79 -y 25
msg="ZORP90 needs a window of at least 80 x 25 characters; this one is 79 x 25."
ok=0
for ((i = 0; i < 30; i++)); do
    [[ "$(pane | tr '\n' ' ' | tr -s ' ')" == *"$msg"* ]] && { ok=1; break; }
    sleep 0.1
done
((ok)) || { fail "no window-size message at 79 x 25"; pane; }
tm resize-window -t z -x 100 -y 30
expect_screen "after growing to 100 x 30" "$back"
tm resize-window -t z -x 80 -y 25
expect_screen "back at 80 x 25" "$back"

# ---- Real-time tracking: the map in braille, Escape back to the menu ----------------
tm send-keys -t z R
sleep 1.5
if [[ "$(pane)" == "$menu" ]]; then
    echo "NOTE: R returns to the menu; map view not checked"
else
    tm send-keys -t z F9
    braille=0
    for ((i = 0; i < 50; i++)); do
        braille=$(pane | grep -oP '[\x{2801}-\x{28FF}]' | wc -l)
        ((braille > 200)) && break
        sleep 0.1
    done
    ((braille > 200)) || { fail "map view: only $braille braille cells"; pane | head -5; }
    tm send-keys -t z Escape
    expect_screen "menu after Escape from tracking" "$menu"
fi

# ---- D: exit status 0, the menu stays visible, the terminal is usable ---------------
tm send-keys -t z D
if expect_end "D" 0; then
    final=$(scripted_screen "D")
    all=$(pane_all)
    [[ "$all" == *"$final"$'\n'"EXIT=0 "* ]] || {
        fail "the menu is not left visible after D"
        pane_all | tail -30
    }
fi
check_tty_sane "after D"

# ---- The same line entry under vt100, ended by D ------------------------------------
start_zorp TERM=vt100 -C data --clock "'$clock'"
if wait_for "ENTER SELECTION" 10; then
    line_entry vt100 C-j
    tm send-keys -t z D
    expect_end "D under vt100" 0
else
    fail "vt100: no main menu"
fi
check_tty_sane "after D under vt100"

# ---- Fatal error: restored terminal, the report, exit status 1 -----------------------
start_zorp -C empty
if expect_end "fatal error" 1; then
    wait_for "File not found: ZORP.TLE" 1 || fail "fatal error report not visible"
fi
check_tty_sane "after a fatal error"

# ---- Terminal types without cursor addressing: a message, status 1 ---------------
# (unset, empty, unknown, and dumb, which has no cup capability)
for case in "unset|-u TERM|TERM is not set" "empty|TERM=|TERM is not set" \
    "unknown|TERM=no-such-terminal|\"no-such-terminal\" is unknown" \
    "dumb|TERM=dumb|\"dumb\" cannot place the cursor"; do
    IFS='|' read -r tname tenv tmsg <<<"$case"
    tm send-keys -t z "clear" Enter
    tm clear-history -t z
    tm send-keys -t z "env $tenv '$zorp' -C data 2>'$tmp/term.err'; echo TYPE-EXIT=\$?" Enter
    if ! wait_for "TYPE-EXIT=" 10; then
        fail "TERM $tname: the program does not end"
        continue
    fi
    wait_for "TYPE-EXIT=1" 1 || fail "TERM $tname: want status 1, got $(pane | grep TYPE-EXIT=)"
    grep -qF "zorp90: " "$tmp/term.err" && grep -qF "$tmsg" "$tmp/term.err" ||
        fail "TERM $tname: want a message with '$tmsg', got '$(cat "$tmp/term.err")'"
    check_tty_sane "after TERM $tname"
done

# ---- Signals: exit status 128 + the signal's number, terminal restored ---------------
# In every screen: the menu, a line entry (element display, prediction dialogue,
# station editor), the tracking table and the map view. The cursor must be
# visible again afterwards.
screens=(
    "menu||ENTER SELECTION"
    "element display|S|Which satellite?"
    "prediction dialogue|P|Enter start date"
    "station editor|G Y|Ground Station Identifier"
    "tracking table|R|DESIGNATOR"
    "map view|R F9|Data for Groundstation"
)
for screen in "${screens[@]}"; do
    IFS='|' read -r sname keys marker <<<"$screen"
    for case in "TERM 143" "HUP 129" "INT 130" "QUIT 131"; do
        read -r sig status <<<"$case"
        start_zorp -C data --clock "'$clock'"
        if ! wait_for "ENTER SELECTION" 10; then
            fail "SIG$sig in $sname: no main menu"
            continue
        fi
        for k in $keys; do
            tm send-keys -t z "$k"
            sleep 0.3
        done
        if [[ "$sname" == "map view" ]]; then
            # The map view's text rows are characters, the rest braille.
            wait_for "Groundstation" 5 || fail "SIG$sig: the map view is not shown"
        else
            wait_for "$marker" 5 || fail "SIG$sig: the $sname is not shown"
        fi
        if [[ $sig == INT ]]; then
            tm send-keys -t z C-c  # through the terminal's own interrupt key
        elif [[ $sig == QUIT ]]; then
            tm send-keys -t z 'C-\'  # and its quit key
        else
            kill -s "$sig" "$(zorp_pid)"
        fi
        expect_end "SIG$sig in $sname" "$status"
        check_tty_sane "after SIG$sig in $sname"
        tm send-keys -t z "echo CURSOR=\$(tmux -S '$sock' display -p -t z '#{cursor_flag}')" Enter
        wait_for "CURSOR=1" 3 || fail "SIG$sig in $sname: the cursor is not visible"
    done
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "PASS"
