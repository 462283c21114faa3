#!/usr/bin/env bash
# zorp90 passes against skyfield's find_events (tests/app/skyfield_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/skyfield_check.py" "$Z" "$SRC"
