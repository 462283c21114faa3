#!/usr/bin/env bash
# The terminal pictures of the README, taken in xterm's VT340 mode (sixel)
# on a virtual X display: `zorp90 map` and `zorp90 passes --sky`.
# Needs Xvfb (xvfb), xterm and ImageMagick's import (imagemagick).
#
# usage: tools/screenshots.sh [path-to-zorp90]   (writes into docs/)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
Z=$(realpath "${1:-$here/build/zorp90}")
display=:${ZORP_SHOT_DISPLAY:-97}
Xvfb "$display" -screen 0 1100x760x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1
export DISPLAY=$display
shot() {  # NAME SECONDS COMMAND...: runs COMMAND in xterm, takes the window after SECONDS
  local name=$1 wait=$2
  shift 2
  xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*sixelScrolling: true' \
    -fa 'DejaVu Sans Mono' -fs 10 -geometry 110x38+0+0 -bg black -fg grey90 \
    -e bash -c "$*; sleep 30" &
  local xt=$!
  sleep "$wait"
  import -window root -crop 1100x760+0+0 "$here/docs/$name"
  kill $xt 2>/dev/null || true
  wait $xt 2>/dev/null || true
}
shot map-live-xterm.png 6 "'$Z' map -C '$here/sample'"
shot map-braille-xterm.png 6 "'$Z' map -C '$here/sample' --graphics braille"
shot passes-sky-xterm.png 6 "'$Z' passes -C '$here/sample' --sat 25544 --from 2018-01-20T01:00:00Z --hours 1 --sky"
