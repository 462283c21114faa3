#!/usr/bin/env bash
# Horizon masks in passes and look: the stations CSV's mask column, --mask,
# above_mask, and the faults of mask files (tests/app/mask_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/mask_check.py" "$Z" "$SRC"
