#!/usr/bin/env bash
# In a real terminal (a private tmux server, 80 x 25): a rotator daemon that
# accepts the connection but never answers, and a radio address where nothing
# listens, do not hold up real-time tracking: the clock on the screen keeps
# moving, row 24 shows the links' state, Escape returns to the menu at once.
#
# usage: link_terminal_test.sh <path-to-zorp90> <source-dir>
. "$2/tests/common.sh"
sock=$T/tmux.sock
. "$SRC/tests/tmux_common.sh"
trap 'tm kill-server >/dev/null 2>&1; kill $silent 2>/dev/null; rm -rf "$T"' EXIT

mkdir "$T/data"
cp "$SRC/sample/ZORP.TLE" "$SRC/sample/ZORPGRND.DAT" "$SRC/sample/ZORPCGA.MAP" "$T/data/"
chmod u+w "$T/data"/*
# The silent daemon: listens, accepts, reads, never answers.
cat > "$T/silent.py" <<'PY'
import socket, sys, threading
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0)); s.listen(8)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
def drain(c):
    while c.recv(4096): pass
while True:
    c, _ = s.accept(); threading.Thread(target=drain, args=(c,), daemon=True).start()
PY
/usr/bin/python3 "$T/silent.py" "$T/port" & silent=$!
for _ in $(seq 50); do [ -s "$T/port" ] && break; sleep 0.1; done
rot_port=$(cat "$T/port")
rig_port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

printf 'set -g status off\nset -g default-terminal screen\n' > "$T/tmux.conf"
tm -f "$T/tmux.conf" new-session -d -x 80 -y 25 -s z \
    "cd '$T' && env -i TERM=screen PATH='$PATH' HOME='$T' LANG=C.UTF-8 TZ=UTC bash --norc --noprofile -c \"'$Z' -C data --clock '01-21-2018 00:41:00' --clock-step 1 --model sgp4 --rotator 127.0.0.1:$rot_port --radio 127.0.0.1:$rig_port --track ISS; echo EXIT=\\\$?; sleep 30\""
wait_for "ENTER SELECTION" 10; check "the menu" $?
tm send-keys -t z R
wait_for "Real-time satellite tracking" 5; check "tracking starts" $?
# The clock of row 2 moves on while the link waits for its daemons.
times=()
for _ in 1 2 3 4 5; do
    times+=("$(pane | sed -n 2p | grep -o '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]')")
    sleep 0.6
done
distinct=$(printf '%s\n' "${times[@]}" | sort -u | wc -l)
[ "$distinct" -ge 4 ]; check "the screen keeps updating (times ${times[*]})" $?
row24=$(pane | sed -n 24p)
[[ "$row24" == "  ROT "*"  RIG --"* ]]; check "row 24 shows the links' state: '$row24'" $?
start=$(date +%s%N)
tm send-keys -t z Escape
wait_for "ENTER SELECTION" 2; check "Escape returns to the menu" $?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$elapsed_ms" -lt 1500 ]; check "at once (${elapsed_ms} ms; the park wait is a second at most)" $?
tm send-keys -t z D
wait_for "EXIT=0" 5; check "D: status 0" $?
exit $fail
