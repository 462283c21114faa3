#!/usr/bin/env bash
# The map view in braille, at 80 x 25 and at twice the resolution in a
# window of 160 x 50, cell for cell against the scripted run's PBM, with
# the station in colour (braille_view.py).
#
# usage: braille_view_test.sh <path-to-zorp90> <source-dir>
set -u
. "$2/tests/require.sh"
require_python_module pyte python3-pyte
require_python_module PIL python3-pil
exec /usr/bin/python3 "$2/tests/frontends/braille_view.py" "$1" "$2"
