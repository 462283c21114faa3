#!/usr/bin/env bash
# Hostile but legal inputs: extreme orbits and stations through the prediction
# report, the tracking table and the map. Nothing may hang or crash, and no
# NaN or infinity may reach a screen or the printer.
. "$2/tests/common.sh"
mkdir -p "$T/d"
cp "$SRC/tests/app/fixtures/hostile.tle" "$T/d/ZORP.TLE"
cp "$SRC/sample/ZORPCGA.MAP" "$T/d/"

names=("ECC 0.9999999" "INCL 0" "INCL 180" "FAST 99" "EPOCH DAY 0" "EPOCH DAY 366"
       "$(printf 'N%.0s' $(seq 80))" "LONG LINES" "ZENITH")
stations=(
  "  90        0      0"     # north pole
  "  0        -90     0"     # south pole, Greenwich
  " 360        45   -32768"  # west longitude 360, lowest height
  "  0          0    32767"  # highest height
  " 180        12     100"
)
corrections=(0 99 -99 5.5 -0.5)
i=0
for st in "${stations[@]}"; do
  printf 'HOSTILE\r\n\r\n%s %s\r\n' "$st" "${corrections[$i]}" > "$T/d/ZORPGRND.DAT"  # empty location
  : > "$T/keys"
  for n in "${names[@]}"; do
    printf 'P01-20-18\n00:00\n03:00\n7\n-90\nP\n %s\n145.8\nN' "$n" >> "$T/keys"
  done
  printf 'R<Idle 40><F9><Idle 60>' >> "$T/keys"
  rm -f "$T/prn"
  timeout 60 "$Z" -C "$T/d" --keys "$T/keys" --printer "$T/prn" --screen "$T/screen" \
    --clock "01-20-2018 23:59:30" --clock-step 3 > /dev/null 2> "$T/err"
  rc=$?
  [ $rc = 0 ]; check "station $i: ends normally (status $rc)" $?
  rows=$(grep -c '^[0-9][0-9][0-9][0-9]:[0-9][0-9]' "$T/prn")
  [ "$rows" -ge 9 ]; check "station $i: report rows written ($rows)" $?
  ! grep -a -i -E 'nan|inf' "$T/prn" "$T/screen" > "$T/bad"; check "station $i: no NaN or infinity" $?
  [ -s "$T/screen.pbm" ]; check "station $i: map view reached" $?
  i=$((i + 1))
done
exit $fail
