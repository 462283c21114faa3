#!/usr/bin/env bash
# The unattended station working a plan with hamlib's real dummy daemons
# on a clock running 60 times real time (tests/app/station_check.py).
. "$2/tests/common.sh"
require_program rotctld libhamlib-utils
require_program rigctld libhamlib-utils
require_program /usr/bin/python3 python3
/usr/bin/python3 "$SRC/tests/app/station_check.py" "$Z" "$SRC"
