#!/usr/bin/env bash
# Real-time tracking through the scripted front-end with a fixed clock moving
# one second per reading: the table view, the map view with its icons, the
# choice of one satellite, Escape back to the menu, and a missing map file.
# Map pictures are compared on the map rows (pixel rows 0 to 135) without the
# 9 x 5 box around the station circle; the text is read from the screen file.
. "$2/tests/common.sh"
G=$SRC/tests/app/tracking_golden
fresh() {
  rm -rf "$T/d"; mkdir -p "$T/d"
  cp "$SRC/sample/ZORP.TLE" "$SRC/sample/ZORPGRND.DAT" "$SRC/sample/ZORPCGA.MAP" "$T/d/"
  rm -f "$T/screen" "$T/screen.pbm"
}
run() {  # keys
  printf '%s' "$1" > "$T/keys"
  "$Z" -C "$T/d" --keys "$T/keys" --screen "$T/screen" --clock "01-20-2018 12:00:00" \
    --clock-step 1 > "$T/out" 2> "$T/err"
  echo $? > "$T/rc"
}
rc() { cat "$T/rc"; }

# Map rows of a P4 640 x 200 picture, one line of 80 byte values per pixel row,
# with the pixels of the box around the sample station's circle cleared. The
# station (348.42 W, 48.15 N) stands at pixel (497, 33).
map_rows() {
  tail -c +12 "$1" | head -c $((136 * 80)) | od -An -v -tu1 -w80 |
    awk -v cx=497 -v cy=33 '{
      $1 = $1; y = NR - 1
      if (y >= cy - 2 && y <= cy + 2) {
        for (x = cx - 4; x <= cx + 4; x++) {
          i = int(x / 8) + 1; bit = 2 ^ (7 - x % 8)
          if (int($i / bit) % 2 == 1) $i -= bit
        }
      }
      print
    }'
}
same_map() {  # picture, golden picture
  [ "$(head -c 11 "$1")" = "$(printf 'P4\n640 200\n')" ] &&
    [ "$(stat -c %s "$1")" = 16011 ] &&
    [ "$(map_rows "$1")" = "$(map_rows "$2")" ]
}

# Table view: every satellite's row after 60 steps; the run ends at a poll.
fresh; run "R<Idle 60>"
cmp -s "$T/screen" "$G/table.screen"; check "table view" $?
[ "$(rc)" = 0 ]; check "keys run out in tracking: status 0" $?
[ ! -e "$T/screen.pbm" ]; check "no picture in the table view" $?

# Map view: icons with trail marks, the station line and the data line.
fresh; run "R<F9><Idle 60>"
cmp -s "$T/screen" "$G/map.screen"; check "map view text" $?
same_map "$T/screen.pbm" "$G/map.pbm"; check "map view picture" $?
[ "$(rc)" = 0 ]; check "map view: status 0" $?

# F10 with a name typed in any case: the data line shows that satellite alone.
fresh; run $'R<F9><Idle 40><F10>ao-85\n<Idle 40>'
cmp -s "$T/screen" "$G/select.screen"; check "one satellite selected" $?
same_map "$T/screen.pbm" "$G/select.pbm"; check "icons move while one is selected" $?
# A name that matches no satellite: the data line says so, the time stops.
fresh; run $'R<F9><Idle 40><F10>NOSUCH\n<Idle 40>'
cmp -s "$T/screen" "$G/nomatch.screen"; check "no satellite matches" $?
same_map "$T/screen.pbm" "$G/nomatch.pbm"; check "icons move without a match" $?

# F9 twice: back in the table view.
fresh; run "R<F9><Idle 20><F9><Idle 20>"
cmp -s "$T/screen" "$G/back.screen"; check "map and back to the table" $?

# Escape returns to the main menu; D ends the program.
fresh; run "R<Idle 10><Esc>D"
cmp -s "$T/screen" "$G/escape.screen"; check "escape to the main menu" $?
[ "$(rc)" = 0 ]; check "escape then D: status 0" $?

# A missing map file ends the program at F9.
fresh; rm "$T/d/ZORPCGA.MAP"; run "R<Idle 3><F9><Idle 5>"
[ "$(rc)" = 1 ]; check "missing map: status 1" $?
grep -q "File not found: ZORPCGA.MAP" "$T/err" "$T/out"; check "missing map: message" $?

exit $fail
