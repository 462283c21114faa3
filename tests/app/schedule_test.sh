#!/usr/bin/env bash
# zorp90 schedule end to end (tests/app/schedule_check.py): the outputs
# read back (the calendar with python3-icalendar), the plan's passes apart
# by the rotator's turns, --once, --value, the input faults.
. "$2/tests/common.sh"
require_python_module icalendar python3-icalendar
/usr/bin/python3 "$SRC/tests/app/schedule_check.py" "$Z" "$SRC"
