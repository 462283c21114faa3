#!/usr/bin/env bash
# Whole-program sessions through the scripted front-end: the main menu screen,
# the element display, the station editor (saved, and a failed save), the
# fatal error path, the key-script notation and the command line.
. "$2/tests/common.sh"
G=$SRC/tests/app/screens_golden
fresh() {
  rm -rf "$T/d"; mkdir -p "$T/d"
  cp "$SRC/sample/ZORP.TLE" "$SRC/sample/ZORPGRND.DAT" "$T/d/"
}
run() {  # keys, extra args...
  local keys=$1; shift
  printf '%s' "$keys" > "$T/keys"
  "$Z" -C "$T/d" --keys "$T/keys" --screen "$T/screen" --clock "01-20-2018 12:00:00" "$@" \
    > "$T/out" 2> "$T/err"
  echo $? > "$T/rc"
}
rc() { cat "$T/rc"; }

# The main menu: 18 rows; keys running out at the menu end the run with status 0.
fresh; run ""
cmp -s "$T/screen" "$G/menu.screen"; check "menu screen" $?
[ "$(rc)" = 0 ]; check "keys run out: status 0" $?
grep -qx "Reading satellite elements from ZORP.TLE" "$T/err"; check "start-up line on stderr" $?
# Any other key beeps and redraws the menu; D ends with status 0 and the menu shown.
fresh; run "c<F9>xD"
cmp -s "$T/screen" "$G/menu.screen"; check "D leaves the menu" $?
[ "$(rc)" = 0 ]; check "D: status 0" $?
[ ! -e "$T/screen.pbm" ]; check "no pbm in text mode" $?

# The element display, chosen by name in any case with blanks around it.
fresh; run $'s  iss (zarya) \n'
cmp -s "$T/screen" "$G/elements.screen"; check "element display" $?
# No name equals the answer: a designation in parentheses or a unique
# beginning of a name or designation chooses it, the beginning of several
# (AO-85, AO-7, AO-27, ...) or of none is not found.
fresh; run $'Sao-8\n'
grep -q "^Satellite       = AO-85" "$T/screen"; check "unique beginning of a name" $?
fresh; run $'Sao-91\n'
grep -q "^Satellite       = FOX-1B (AO-91)" "$T/screen"; check "designation in parentheses" $?
fresh; run $'Sao\n'
grep -q "Satellite not found." "$T/screen" && ! grep -q "^Satellite       =" "$T/screen"; check "beginning of several designations not found" $?
fresh; run $'Sfox-1\n'
grep -q "Satellite not found." "$T/screen" && ! grep -q "^Satellite       =" "$T/screen"; check "beginning of two names not found" $?
fresh; run $'SSAO\n'
grep -q "Satellite not found." "$T/screen"; check "part inside a name does not match" $?
fresh; run $'S"A,B\nA,B\n'
grep -q "Redo from start" "$T/screen"; check "comma answer refused" $?

# The station editor, saved.
fresh; run $'GY  G4XYZ \n London  UK\n-10\nabc\n51.5\n99999\n100\n-1\n'
cmp -s "$T/screen" "$G/editor.screen"; check "editor screen" $?
fresh; run $'GY  G4XYZ \n London  UK\n-10\nabc\n51.5\n99999\n100\n-1\nND'
printf 'G4XYZ\r\nLondon  UK\r\n 350           51.5          100          -1 \r\n' > "$T/expected.dat"
cmp -s "$T/d/ZORPGRND.DAT" "$T/expected.dat"; check "station file saved" $?
[ ! -e "$T/d/ZORPGRND.DAT.tmp" ]; check "no temporary file left" $?
# Enter everywhere keeps the values; N still saves: the file is written anew
# (a new file renamed over the old one) with the same bytes.
fresh; inode=$(stat -c %i "$T/d/ZORPGRND.DAT"); run $'GY\n\n\n\n\n\nN'
[ "$(stat -c %i "$T/d/ZORPGRND.DAT")" != "$inode" ]; check "unchanged data saved" $?
cmp -s "$T/d/ZORPGRND.DAT" "$SRC/sample/ZORPGRND.DAT"; check "unchanged record written back identically" $?
# N at the first question leaves the file alone; the message shows until the menu clears it.
fresh; inode=$(stat -c %i "$T/d/ZORPGRND.DAT"); touch -d "2001-01-01 00:00" "$T/d/ZORPGRND.DAT"
run $'GN'
[ "$(stat -c %i:%Y "$T/d/ZORPGRND.DAT")" = "$inode:$(date -d "2001-01-01 00:00" +%s)" ] &&
  cmp -s "$T/d/ZORPGRND.DAT" "$SRC/sample/ZORPGRND.DAT"; check "data not changed: file untouched" $?

# The save never follows a planted temporary file: a link named like the old
# temporary file points at a file elsewhere, which stays untouched; the saved
# file keeps its permission bits and no temporary file is left.
fresh; printf 'precious\n' > "$T/victim"; ln -s "$T/victim" "$T/d/ZORPGRND.DAT.tmp"
chmod 640 "$T/d/ZORPGRND.DAT"
run $'GYNEWID\n\n\n\n\n\nN G'
[ "$(cat "$T/victim")" = precious ]; check "planted link not followed" $?
head -1 "$T/d/ZORPGRND.DAT" | grep -q "^NEWID" && [ "$(stat -c %a "$T/d/ZORPGRND.DAT")" = 640 ]; check "saved with the old permission bits" $?
[ "$(ls "$T/d" | grep -c tmp)" = 1 ] && [ -L "$T/d/ZORPGRND.DAT.tmp" ]; check "no temporary file left" $?
grep -q "Ground Station Identifier            : NEWID" "$T/screen"; check "record keeps the new values" $?

# A file size limit: the save fails with the reason, the old file stays byte-identical.
fresh; { printf 'BIG\r\n'; head -c 3000 /dev/zero | tr '\0' 'L'; printf '\r\n 1  2  3  4 \r\n'; } > "$T/d/ZORPGRND.DAT"
cp "$T/d/ZORPGRND.DAT" "$T/old.dat"
printf 'GYNEWID\n\n\n\n\n\nN' > "$T/keys"
( ulimit -f 2; "$Z" -C "$T/d" --keys "$T/keys" --screen /dev/stdout --clock "01-20-2018 12:00:00" 2>/dev/null ) | cat > "$T/screen"
grep -q "DATA NOT SAVED: File too large" "$T/screen"; check "file size limit reported" $?
cmp -s "$T/d/ZORPGRND.DAT" "$T/old.dat"; check "old file byte-identical after a failed save" $?

# Fatal errors: the message names the error and the file, status 1.
fresh; rm "$T/d/ZORP.TLE"; run "D"
[ "$(rc)" = 1 ]; check "missing element file: status 1" $?
grep -qx "File not found: ZORP.TLE" "$T/err"; check "missing element file: message" $?
grep -q "File not found: ZORP.TLE" "$T/screen"; check "fatal report on the screen" $?
fresh; rm "$T/d/ZORPGRND.DAT"; run "D"
grep -qx "File not found: ZORPGRND.DAT" "$T/err"; check "missing station file" $?
fresh; printf 'SAT\r\n1 00000U\r\n' > "$T/d/ZORP.TLE"; run "D"
grep -qx "Input past end of file: ZORP.TLE" "$T/err" && [ "$(rc)" = 1 ]; check "truncated element group" $?

# Old element sets are reported (full years), start-up goes on.
fresh; printf '%s' "D" > "$T/keys"
"$Z" -C "$T/d" --keys "$T/keys" --clock "06-01-2026 10:00:00" 2> "$T/err" > /dev/null
grep -qx "Warning:  Elements for satellite ISS (ZARYA) are very old." "$T/err" &&
  grep -qx "You should update your ZORP.TLE file." "$T/err"; check "old elements warning" $?
"$Z" -C "$T/d" --keys "$T/keys" --clock "06-01-2019 10:00:00" 2> "$T/err" > /dev/null
! grep -q "very old" "$T/err"; check "elements of last year are not old" $?

# Start-up lines that do not fit on the screen: a pause before the first of
# them scrolls off, and another before the menu clears the last ones.
fresh; printf '' > "$T/keys"
"$Z" -C "$T/d" --keys "$T/keys" --screen "$T/screen" --clock "06-01-2026 10:00:00" 2> "$T/err" > /dev/null
echo $? > "$T/rc"
[ "$(rc)" = 0 ] && [ "$(sed -n 25p "$T/screen" | sed 's/ *$//')" = "-- MORE -- (any key; ESC: to the end)" ] &&
  [ "$(sed -n 1p "$T/screen" | sed 's/ *$//')" = "Reading satellite elements from ZORP.TLE" ]; check "start-up pauses before a line is lost" $?
printf ' ' > "$T/keys"
"$Z" -C "$T/d" --keys "$T/keys" --screen "$T/screen" --clock "06-01-2026 10:00:00" 2> /dev/null > /dev/null
grep -q "FENGYUN 4A are very old" "$T/screen" && [ "$(sed -n 25p "$T/screen" | cut -c1-10)" = "-- MORE --" ]; check "start-up pauses before the menu" $?
printf '  D' > "$T/keys"
"$Z" -C "$T/d" --keys "$T/keys" --screen "$T/screen" --clock "06-01-2026 10:00:00" 2> /dev/null > /dev/null
cmp -s "$T/screen" "$G/menu.screen"; check "start-up then the menu" $?

# The station's clock correction against this computer's time zone.
fresh; printf 'D' > "$T/keys"
TZ=Europe/Berlin "$Z" -C "$T/d" --keys "$T/keys" --clock "01-20-2018 12:00:00" 2> "$T/err" > /dev/null
grep -qx "Warning:  The station's clock correction is 0 hours, but this computer's" "$T/err" &&
  grep -qx "time zone needs -1 hours. Press G to change it." "$T/err"; check "clock correction warning (winter)" $?
TZ=Europe/Berlin "$Z" -C "$T/d" --keys "$T/keys" --clock "07-20-2018 12:00:00" 2> "$T/err" > /dev/null
grep -qx "time zone needs -2 hours. Press G to change it." "$T/err"; check "clock correction warning (summer time)" $?
TZ=UTC "$Z" -C "$T/d" --keys "$T/keys" --clock "01-20-2018 12:00:00" 2> "$T/err" > /dev/null
! grep -q "clock correction" "$T/err"; check "no warning when the correction fits" $?
printf 'VO1XYZ\r\nSt. John\x27s\r\n 52.7 47.56 50 3.5 \r\n' > "$T/d/ZORPGRND.DAT"
TZ=America/St_Johns "$Z" -C "$T/d" --keys "$T/keys" --clock "12-20-2018 12:00:00" 2> "$T/err" > /dev/null
! grep -q "clock correction" "$T/err"; check "half-hour zone" $?

# The map image is checked at start-up: missing or of the wrong size, a warning.
fresh; printf 'D' > "$T/keys"
"$Z" -C "$T/d" --keys "$T/keys" --clock "01-20-2018 12:00:00" 2> "$T/err" > /dev/null
grep -qx "Warning:  ZORPCGA.MAP is missing: the map view (F9) cannot be shown." "$T/err"; check "missing map warned at start-up" $?
head -c 1000 "$SRC/sample/ZORPCGA.MAP" > "$T/d/ZORPCGA.MAP"
"$Z" -C "$T/d" --keys "$T/keys" --clock "01-20-2018 12:00:00" 2> "$T/err" > /dev/null
grep -qx "Warning:  ZORPCGA.MAP is not a map image (a 7-byte header and 16384 bytes)." "$T/err"; check "short map warned at start-up" $?
cp "$SRC/sample/ZORPCGA.MAP" "$T/d/"
"$Z" -C "$T/d" --keys "$T/keys" --clock "01-20-2018 12:00:00" 2> "$T/err" > /dev/null
! grep -q "ZORPCGA.MAP" "$T/err"; check "a whole map gives no warning" $?

# Names with control and escape bytes reach standard error as "?".
fresh; { printf 'EVIL[2JNAME
'; sed -n 2,3p "$SRC/sample/ZORP.TLE"; } > "$T/d/ZORP.TLE"
"$Z" -C "$T/d" --keys "$T/keys" --clock "06-01-2026 10:00:00" 2> "$T/err" > /dev/null
grep -qx "Warning:  Elements for satellite EVIL?\[2J?NAME are very old." "$T/err" &&
  ! grep -q $'\033' "$T/err"; check "start-up lines on stderr without control bytes" $?

# Element files that are not regular files, or cannot be read, name the reason.
fresh; rm "$T/d/ZORP.TLE"; mkfifo "$T/d/ZORP.TLE"
timeout 10 "$Z" -C "$T/d" --keys "$T/keys" 2> "$T/err" > /dev/null; echo $? > "$T/rc"
[ "$(rc)" = 1 ] && grep -qx "Cannot read ZORP.TLE: not a regular file" "$T/err"; check "a FIFO as element file" $?
fresh; rm "$T/d/ZORP.TLE"; ln -s /dev/zero "$T/d/ZORP.TLE"
timeout 10 "$Z" -C "$T/d" --keys "$T/keys" 2> "$T/err" > /dev/null; echo $? > "$T/rc"
[ "$(rc)" = 1 ] && grep -qx "Cannot read ZORP.TLE: not a regular file" "$T/err"; check "/dev/zero as element file" $?
fresh; rm "$T/d/ZORP.TLE"; mkdir "$T/d/ZORP.TLE"
"$Z" -C "$T/d" --keys "$T/keys" 2> "$T/err" > /dev/null
grep -qx "Cannot read ZORP.TLE: Is a directory" "$T/err"; check "a folder as element file" $?
"$Z" -C "$T/nowhere" --keys "$T/keys" 2> "$T/err" > /dev/null; echo $? > "$T/rc"
[ "$(rc)" = 1 ] && grep -qx "Data folder not found: $T/nowhere" "$T/err"; check "missing data folder" $?
# A screen file that cannot be written is a failure, not a run that went well.
fresh; printf 'D' > "$T/keys"
"$Z" -C "$T/d" --keys "$T/keys" --screen "$T/nowhere/screen" 2> "$T/err" > /dev/null; echo $? > "$T/rc"
[ "$(rc)" = 1 ] && grep -q "^zorp90: cannot write the screen file .*nowhere/screen" "$T/err"
check "screen file in a missing folder: status 1, said" $?

# A clock that would pass 12-31-9999 ends the program with a message.
fresh; printf '<Esc>R<Idle 10>' > "$T/keys"  # Escape: through the start-up pauses
"$Z" -C "$T/d" --keys "$T/keys" --clock "12-31-9999 23:59:50" --clock-step 5 2> "$T/err" > /dev/null; echo $? > "$T/rc"
[ "$(rc)" = 1 ] && grep -qx "The clock has passed 12-31-9999" "$T/err"; check "clock beyond 12-31-9999" $?
printf 'R<Idle 4000>' > "$T/keys"
timeout 20 "$Z" -C "$T/d" --keys "$T/keys" --clock "01-01-0001 00:00:00" --clock-step 999999999 2> "$T/err" > /dev/null; echo $? > "$T/rc"
[ "$(rc)" = 1 ] && grep -qx "The clock has passed 12-31-9999" "$T/err"; check "huge clock steps end at 9999" $?

# The key-script notation and the command line.
fresh
for bad in "<Foo>" "<" "<Idle 0>" "<Idle x>" "<f9>" "<Idle 2147483648>" "<Idle 64444444444444444444444444445>"; do
  run "$bad"
  [ "$(rc)" = 2 ] && [ -s "$T/err" ] && [ ! -s "$T/out" ]; check "bad key script $bad: status 2" $?
done
run $'S<lt>x>\n'
grep -qx "Which satellite? <x> *" "$T/screen" && grep -q "Satellite not found." "$T/screen"; check "<lt> is a literal <" $?
# The command line: each case an argument list (fields split at "|", so a
# value keeps its spaces), the status it must end with, and for a refusal a
# word the message must hold. Every run has a data folder and an empty key
# script, so a case that is taken ends at the menu with status 0.
option_cases=(
  "2|--bogus|bogus"
  "2|--clock-step|5|clock"
  "2|--clock-step|5|--clock|01-20-2018 12:00:00|--clock-step|x|clock-step"
  "2|--clock|13-01-2018_00:00:00|clock"
  "2|--clock|13-01-2018 00:00:00|clock"
  "2|--clock|00-10-2018 00:00:00|clock"
  "2|--clock|02-30-2018 00:00:00|clock"
  "2|--clock|02-29-2019 00:00:00|clock"
  "2|--clock|04-31-2018 00:00:00|clock"
  "2|--clock|01-20-2018 24:00:00|clock"
  "2|--clock|01-20-2018 12:60:00|clock"
  "2|--clock|1-20-2018 12:00:00|clock"
  "2|--clock|01-20-2018  12:00:00|clock"
  "0|--clock|02-28-2018 00:00:00"
  "0|--clock|02-29-2020 23:59:59"
  "0|--clock|12-31-2018 00:00:00|--clock-step|5"
  # The rotator's and the radio's options without their daemon would do
  # nothing, without a word: refused, naming the daemon's option.
  "2|--track|ISS|--rotator or --radio"
  "2|--downlink|145.8|--radio"
  "2|--uplink|435.25|--rotator|127.0.0.1:1|--radio"
  "2|--park|0:0|--radio|127.0.0.1:1|--rotator"
  "2|--rotator-limits|0:450:90|--rotator"
  "2|--rotator-threshold|5|--rotator"
  "2|--mask|/dev/null|--rotator or --radio"
  "0|--radio|127.0.0.1:1|--track|ISS|--downlink|145.8|--uplink|435.25"
  "0|--rotator|127.0.0.1:1|--track|ISS|--park|0:0|--rotator-limits|0:450:90|--rotator-threshold|5"
)
fresh; printf '' > "$T/keys"
for c in "${option_cases[@]}"; do
  IFS='|' read -r -a f <<< "$c"
  want=${f[0]}
  if [ "$want" = 0 ]; then
    args=("${f[@]:1}")
    "$Z" -C "$T/d" --keys "$T/keys" "${args[@]}" > "$T/out" 2> "$T/err"; got=$?
    [ "$got" = 0 ]; check "option ${args[*]}: taken (status $got)" $?
  else
    word=${f[-1]}
    args=("${f[@]:1:${#f[@]}-2}")
    "$Z" -C "$T/d" --keys "$T/keys" "${args[@]}" > "$T/out" 2> "$T/err"; got=$?
    [ "$got" = 2 ] && grep -q -- "$word" "$T/err" && [ ! -s "$T/out" ]; ok=$?
    check "option ${args[*]}: refused (status $got: $(head -c 120 "$T/err"))" $ok
  fi
done
# A horizon mask for the link that cannot be read, or is not a mask: status 1
# and the file's name (and line).
printf '0 10\nfoo\n' > "$T/bad.mask"
for m in "$T/bad.mask|bad.mask:2:" "$T/none.mask|none.mask"; do
  file=${m%%|*} word=${m#*|}
  "$Z" -C "$T/d" --keys "$T/keys" --rotator 127.0.0.1:1 --mask "$file" > "$T/out" 2> "$T/err"; got=$?
  [ "$got" = 1 ] && grep -q -- "$word" "$T/err"; check "--mask $(basename "$file"): status 1 naming it (status $got)" $?
done
"$Z" --bogus > "$T/out" 2> "$T/err"
[ $? = 2 ] && grep -qx "zorp90: .*--bogus.* (see zorp90 --help)" "$T/err"; check "unknown option: points at zorp90 --help" $?
# --opt=value is --opt value.
fresh; printf '' > "$T/keys"
"$Z" -C "$T/d" --keys="$T/keys" --screen="$T/screen" --clock="01-20-2018 12:00:00" > "$T/out" 2> "$T/err"
[ $? = 0 ] && cmp -s "$T/screen" "$G/menu.screen"; check "--opt=value" $?
"$Z" --help > "$T/out" 2>&1
[ $? = 0 ] && grep -q -- "--clock-step" "$T/out" && grep -q -- "--printer" "$T/out"; check "--help" $?

exit $fail
