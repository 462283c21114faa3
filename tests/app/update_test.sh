#!/usr/bin/env bash
# zorp90 update against HTTP and HTTPS servers on 127.0.0.1 (tests/app/update_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/update_check.py" "$Z" "$SRC"
