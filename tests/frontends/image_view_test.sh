#!/usr/bin/env bash
# The map view as an image on a pseudo-terminal that answers as a sixel or a
# kitty terminal, compared with the scripted run's PBM; braille where the
# terminal does not answer or images are not wanted (image_view.py).
#
# usage: image_view_test.sh <path-to-zorp90> <source-dir>
set -u
. "$2/tests/require.sh"
require_program sixel2png libsixel-bin
require_python_module pyte python3-pyte
require_python_module PIL python3-pil
exec /usr/bin/python3 "$2/tests/frontends/image_view.py" "$1" "$2"
