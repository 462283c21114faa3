#!/usr/bin/env bash
# The command-line modes at their limits: values out of range, windows too
# long, odd input files, unwritable output, a reader that goes away,
# signals, an address-space limit, names that are not UTF-8
# (tests/app/mode_faults_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/mode_faults_check.py" "$Z" "$SRC"
