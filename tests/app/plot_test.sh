#!/usr/bin/env bash
# zorp90 passes --plot: a known pass of the sample elements drawn to PNG and
# read back pixel by pixel at the positions of its AOS, culmination and LOS
# taken from `zorp90 look`; the minimum elevation's ring shaded as the mask;
# the SVG parsed as XML with one track path a pass; bad names refused
# (tests/app/plot_check.py).
. "$2/tests/common.sh"
require_python_module PIL python3-pil
exec /usr/bin/python3 "$SRC/tests/app/plot_check.py" "$Z" "$SRC"
