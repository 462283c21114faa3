#!/usr/bin/env bash
# --track from the update's catalogue with the transmitter list, against the
# real rigctld -m 1 (tests/app/track_catalogue_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/track_catalogue_check.py" "$Z" "$SRC"
