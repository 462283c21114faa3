#!/usr/bin/env bash
# Long runs: real-time tracking over many satellite steps and a prediction
# session of many inquiries end normally, and the resident memory does not grow
# with the length of the run. Under AddressSanitizer a leak fails the run.
# LONG_STEPS and LONG_INQUIRIES make the runs longer.
. "$2/tests/common.sh"
# AddressSanitizer keeps freed blocks in a quarantine that would look like growth.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4:detect_leaks=1"
steps=${LONG_STEPS:-200000}
# Under the sanitizers the allocator's caches take a while to fill; the plain
# build must also stay under 8 MB.
if grep -q __asan_init "$Z"; then slack=6144; limit=0; else slack=512; limit=8192; fi
flat() { [ "$2" -le $(($1 + $1 / 10 + slack)) ]; }
small() { [ "$limit" = 0 ] || [ "$1" -lt "$limit" ]; }
inquiries=${LONG_INQUIRIES:-100}
mkdir -p "$T/d"
cp "$SRC/sample/ZORP.TLE" "$SRC/sample/ZORPGRND.DAT" "$SRC/sample/ZORPCGA.MAP" "$T/d/"

peak_kb() {  # keys-file -> prints the peak resident set in kB, status in $T/rc
  /usr/bin/time -f "%M" -o "$T/time" "$Z" -C "$T/d" --keys "$1" --printer "$T/prn" \
    --clock "01-20-2018 12:00:00" --clock-step 1 > /dev/null 2> "$T/err"
  echo $? > "$T/rc"
  tail -n 1 "$T/time"
}

# Real-time tracking: every satellite step polls the keyboard once.
printf 'R<Idle %d>' $((steps / 2)) > "$T/short"
printf 'R<Idle %d>' "$steps" > "$T/long"
short=$(peak_kb "$T/short")
long=$(peak_kb "$T/long")
[ "$(cat "$T/rc")" = 0 ]; check "tracking run of $steps satellite steps ends normally" $?
flat "$short" "$long"; check "tracking memory flat ($short kB -> $long kB)" $?
small "$long"; check "tracking peak resident under 8 MB" $?
echo "tracking peak resident: $long kB"

# A prediction session of many inquiries, half on the printer, half on the
# screen (where Escape lets the report through its pauses).
one() {
  if [ $(($1 % 2)) = 0 ]; then device='P\n '; after=''; else device='S'; after='<Esc>'; fi
  printf "01-20-18\n%02d:00\n03:00\n1\n-90\n$device\nISS (ZARYA)\n145.8\n$after" $(($1 % 20))
}
{ printf 'P'; for i in $(seq 1 $((inquiries / 2))); do one "$i"; printf 'Y'; done; printf 'N'; } > "$T/short"
{ printf 'P'; for i in $(seq 1 "$inquiries"); do one "$i"; printf 'Y'; done; printf 'N'; } > "$T/long"
short=$(peak_kb "$T/short")
rm -f "$T/prn"
long=$(peak_kb "$T/long")
[ "$(cat "$T/rc")" = 0 ]; check "prediction session of $inquiries inquiries ends normally" $?
pages=$(grep -c 'Page #' "$T/prn")
[ "$pages" -ge $((inquiries / 2)) ]; check "printer pages written ($pages)" $?
flat "$short" "$long"; check "prediction memory flat ($short kB -> $long kB)" $?
small "$long"; check "prediction peak resident under 8 MB" $?
echo "prediction peak resident: $long kB"
exit $fail
