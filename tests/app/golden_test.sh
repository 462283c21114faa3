#!/usr/bin/env bash
# Whole prediction sessions played from a key file: the bytes the printer
# receives must equal expected.prn exactly.
# Usage: golden_test.sh <zorp90> <source-dir>
. "$2/tests/common.sh"
bin=$Z
src=$SRC
work=$T

pass=0
fail=0
for dir in "$src"/tests/app/golden/*/; do
    name=$(basename "$dir")
    copy="$work/$name"
    cp -r "$dir" "$copy"
    chmod -R u+w "$copy"
    out="$work/$name.prn"
    if ! "$bin" -C "$copy" --keys "$dir/keys" --printer "$out" --clock "01-01-1992 00:00:00" \
        >"$work/$name.log" 2>&1; then
        echo "FAIL $name: zorp90 exited with status $?"
        sed 's/^/    /' "$work/$name.log"
        fail=$((fail + 1))
        continue
    fi
    if cmp "$out" "$dir/expected.prn"; then
        echo "ok   $name"
        pass=$((pass + 1))
    else
        echo "FAIL $name: printer output differs"
        diff <(cat -A "$dir/expected.prn") <(cat -A "$out") | head -20
        fail=$((fail + 1))
    fi
done
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
