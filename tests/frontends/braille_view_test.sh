#!/usr/bin/env bash
# The map view in braille, at 80 x 25 and at twice the resolution in a
# window of 160 x 50, cell for cell against the scripted run's PBM, with
# the station in colour (braille_view.py).
#
# usage: braille_view_test.sh <path-to-zorp90> <source-dir>
set -u
py=/usr/bin/python3
for need in "$py"; do
    command -v "$need" >/dev/null 2>&1 || { echo "SKIP: $need is not installed"; exit 0; }
done
"$py" -c 'import pyte, PIL' 2>/dev/null || { echo "SKIP: python3-pyte is not installed"; exit 0; }
exec "$py" "$2/tests/frontends/braille_view.py" "$1" "$2"
