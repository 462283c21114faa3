#!/usr/bin/env bash
# The command-line modes passes and look: outputs parsed back, thread counts,
# shards and their join, exit statuses (tests/app/modes_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/modes_check.py" "$Z" "$SRC"
