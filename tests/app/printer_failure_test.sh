#!/usr/bin/env bash
# A printer that cannot be opened or written: the program says why on the
# screen, waits for a key and does not crash.
# Usage: printer_failure_test.sh <zorp90> <source-dir>
. "$2/tests/common.sh"
bin=$Z
src=$SRC
work=$T
cp "$src"/tests/app/golden/leo_noaa_1min/ZORP.TLE "$src"/tests/app/golden/leo_noaa_1min/ZORPGRND.DAT "$work"/
chmod u+w "$work"/*

request='P05-01-91\n00:00\n24:00\n1\n-90\nP\n'
pass=0
fail=0
# destination | keys after the request (the last key leaves the message standing) | message
while IFS='|' read -r dest keys message; do
    dest=${dest//PIPE/|}
    printf "$request$keys" >"$work/keys"
    rm -f "$work/screen.txt"
    "$bin" -C "$work" --keys "$work/keys" --printer "$dest" --screen "$work/screen.txt" \
        --clock "01-01-1992 00:00:00" >"$work/log" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL [$dest]: exit status $status"
        cat "$work/log"
        fail=$((fail + 1))
    elif ! grep -qF "$message" "$work/screen.txt" ||
        ! grep -qF "Press any key to return to the MAIN MENU." "$work/screen.txt"; then
        echo "FAIL [$dest]: the screen does not show \"$message\""
        cat "$work/screen.txt"
        fail=$((fail + 1))
    else
        echo "ok   [$dest]"
        pass=$((pass + 1))
    fi
done <<'CASES'
/nonexistent-zorp-folder/ZORP.PRN||cannot be opened
PIPEtrue| NOAA-11\n0\n|Printer command stopped reading (true)
PIPEcat >/dev/null; exit 4| NOAA-11\n0\nN|exit status 4
/dev/full| NOAA-11\n0\n|Printer write failed (/dev/full)
CASES
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
