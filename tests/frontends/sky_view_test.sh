#!/usr/bin/env bash
# zorp90 passes --sky on a pseudo-terminal that answers as a sixel or a kitty
# terminal or not at all (braille), and without a terminal
# (tests/frontends/sky_view.py).
#
# usage: sky_view_test.sh <path-to-zorp90> <source-dir>
set -u
. "$2/tests/require.sh"
require_program sixel2png libsixel-bin
require_python_module pyte python3-pyte
require_python_module PIL python3-pil
exec /usr/bin/python3 "$2/tests/frontends/sky_view.py" "$1" "$2"
