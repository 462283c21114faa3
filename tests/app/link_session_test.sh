#!/usr/bin/env bash
# Real-time tracking driving the real hamlib dummy daemons
# (tests/app/link_session_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/link_session_check.py" "$Z" "$SRC"
