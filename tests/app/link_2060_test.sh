#!/usr/bin/env bash
# Real-time tracking with the rotator and radio in 2060, against hamlib's
# real dummy daemons (tests/app/link_2060_check.py); skipped without them.
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/link_2060_check.py" "$Z" "$SRC"
