#!/usr/bin/env bash
# zorp90 map on a pseudo-terminal that answers as a sixel or a kitty terminal
# or not at all (braille): the station and the selected satellite at the
# pixel of their coordinates, the names inside the map, the keys, the ways
# out and the frame rate with 1,000 satellites (tests/frontends/map_view.py).
#
# usage: map_view_test.sh <path-to-zorp90> <source-dir>
set -u
. "$2/tests/require.sh"
require_program sixel2png libsixel-bin
require_python_module pyte python3-pyte
require_python_module PIL python3-pil
exec /usr/bin/python3 "$2/tests/frontends/map_view.py" "$1" "$2"
