#!/usr/bin/env bash
# zorp90 merge joins --shard outputs into the single run's bytes; --output
# and .zst (tests/app/merge_check.py).
. "$2/tests/common.sh"
/usr/bin/python3 "$SRC/tests/app/merge_check.py" "$Z" "$SRC"
