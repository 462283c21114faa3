#!/usr/bin/env bash
# Printer commands: the default printer is always a file, a command's output
# goes to ZORP.PRN.log (not over the screen), a failing command's last line is
# shown, the outcome of a command that does not read is the same every time,
# and Escape stops a command that never ends.
. "$2/tests/common.sh"
data() {  # folder
  rm -rf "$1"; mkdir -p "$1"
  cp "$SRC/tests/app/golden/leo_noaa_1min/ZORP.TLE" "$SRC/tests/app/golden/leo_noaa_1min/ZORPGRND.DAT" "$1/"
  chmod u+w "$1"/*
}
short='P05-01-91\n00:00\n00:10\n5\n-90\nP\n NOAA-11\n0\n'
long='P05-01-91\n00:00\n24:00\n1\n-90\nP\n NOAA-11\n0\n'
run() {  # folder, keys, printer, extra args...
  local dir=$1 keys=$2 printer=$3; shift 3
  printf "$keys" > "$T/keys"
  "$Z" -C "$dir" --keys "$T/keys" --printer "$printer" --screen "$T/screen" \
    --clock "01-01-1992 00:00:00" "$@" > "$T/out" 2> "$T/err"
  echo $? > "$T/rc"
}

# A data folder whose name starts with "|" runs nothing: the default printer is a file in it.
cd "$T" || exit 1
data "$T/|touch PWNED;echo"
printf "${short}N" > "$T/keys"
"$Z" -C '|touch PWNED;echo' --keys "$T/keys" --clock "01-01-1992 00:00:00" > /dev/null 2>&1
[ ! -e "$T/PWNED" ] && grep -q "NOAA-11" "$T/|touch PWNED;echo/ZORP.PRN"; check "data folder name runs no command" $?

# The command's output and errors go to the log, after a line with the date and the command.
data "$T/d"
run "$T/d" "${short}ND" '|echo printed; echo complaint >&2; cat > /dev/null'
! grep -q "printed\|complaint" "$T/screen" "$T/out" &&
  grep -q "^--- [0-9-]* [0-9:]* echo printed; echo complaint >&2; cat > /dev/null$" "$T/d/ZORP.PRN.log" &&
  grep -qx "printed" "$T/d/ZORP.PRN.log" && grep -qx "complaint" "$T/d/ZORP.PRN.log"; check "command output in the log" $?
run "$T/d" "${short}ND" '|echo second run; cat > /dev/null'
[ "$(grep -c '^--- ' "$T/d/ZORP.PRN.log")" = 2 ]; check "the log is appended to" $?

# A failing command: its status and the last line it printed.
run "$T/d" "${short}N" '|cat > /dev/null; echo "lp: The printer or class does not exist." >&2; exit 1'
tr -d '\n' < "$T/screen" | grep -q "Printer command failed (.*), exit status 1: lp: The printer or class does not exist."; check "failure shows the command's last line" $?

# A command that reads nothing: a short report the same way every time (status 0 has printed),
# a long one always a failure (the command stopped reading).
ok=0
for i in $(seq 1 15); do
  run "$T/d" "${short}N" '|true'
  [ "$(cat "$T/rc")" = 0 ] && grep -q "ENTER SELECTION" "$T/screen" && ok=$((ok + 1))
done
[ "$ok" = 15 ]; check "short report to |true: printed, every time ($ok of 15)" $?
ok=0
for i in $(seq 1 5); do
  run "$T/d" "${long}" '|true'  # the keys end at the message
  grep -q "Printer command stopped reading (true)" "$T/screen" && ok=$((ok + 1))
done
[ "$ok" = 5 ]; check "long report to |true: stopped reading, every time ($ok of 5)" $?

# Commands that never read (Escape while the report is written) and one that
# reads but never ends (Escape after N at the closing question): Escape stops
# them after the notice, and nothing of them is left running.
while IFS='|' read -r cmd after; do
  run "$T/d" "${long}${after}<Esc>" "|$cmd"
  grep -q "Printer command stopped ($cmd)" "$T/screen" && [ "$(cat "$T/rc")" = 0 ] &&
    ! pgrep -f "^sh -c $cmd" > /dev/null; check "Escape stops |$cmd" $?
done <<'CASES'
sleep 1000|
yes|
cat > /dev/null; sleep 1000|N
CASES
[ "$(stat -c %s "$T/d/ZORP.PRN.log")" -lt 4000000 ]; check "the log keeps at most 1 MiB a run" $?

exit $fail
