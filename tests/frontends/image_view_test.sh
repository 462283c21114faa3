#!/usr/bin/env bash
# The map view as an image on a pseudo-terminal that answers as a sixel or a
# kitty terminal, compared with the scripted run's PBM; braille where the
# terminal does not answer or images are not wanted (image_view.py).
#
# usage: image_view_test.sh <path-to-zorp90> <source-dir>
set -u
py=/usr/bin/python3
for need in "$py" sixel2png; do
    command -v "$need" >/dev/null 2>&1 || { echo "SKIP: $need is not installed"; exit 0; }
done
"$py" -c 'import pyte, PIL' 2>/dev/null || { echo "SKIP: python3-pyte or python3-pil is not installed"; exit 0; }
exec "$py" "$2/tests/frontends/image_view.py" "$1" "$2"
