"""zorp90 passes --sky on a pseudo-terminal (ptyterm.py), 100 x 120 cells of
10 x 20 pixels, so that nothing scrolls away.

Each pass of the output comes as one picture at the start of a line (sixel
or kitty; braille characters when the terminal does not answer), 24 rows
high and 1.4 times as wide as high, the pass's line of numbers right under
it. In a picture of W x H the plot's horizon circle has its centre at
(W / 2, H / 2 + 0.02 H) and a radius of min(W, H) * 0.34; the pixel at the
AOS's azimuth on the horizon must be in one of the track's colours (the
AOS of these passes lies at 0 degrees). Braille: the cell there holds dots.
Without a terminal the table comes as text with no escape sequence and a
message says why.

usage: sky_view.py <zorp90> <source-dir>
"""

import csv
import io
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import Terminal  # noqa: E402

ZORP = os.path.abspath(sys.argv[1])
SRC = os.path.abspath(sys.argv[2])
ARGS = ["passes", "-C", os.path.join(SRC, "sample"), "--sat", "25544", "--from", "2018-01-20T00:00:00Z",
        "--hours", "4"]
CELL, COLS, ROWS = (10, 20), 100, 120
TRACK = [(240, 120, 0), (225, 190, 0), (40, 90, 200)]
failures = 0


def check(name, good, detail=""):
    global failures
    print(("ok   " if good else "FAIL ") + name + ("" if good else ": " + str(detail)))
    if not good:
        failures += 1


r = subprocess.run([ZORP, *ARGS, "--format", "csv"], capture_output=True, text=True)
passes = list(csv.DictReader(io.StringIO(r.stdout)))
check("three passes of the ISS in the window", len(passes) == 3, r.stdout)


def horizon_point(w, h, az):
    cx, cy, r = w / 2, h / 2 + h * 0.02, min(w, h) * 0.34
    return cx + r * math.sin(math.radians(az)), cy - r * math.cos(math.radians(az))


for answer in ("sixel", "kitty", "none"):
    extra = ["--graphics", "braille"] if answer == "none" else []
    t = Terminal([ZORP, *ARGS, "--sky", *extra], answer=answer, cell=CELL, cols=COLS, rows=ROWS)
    status = t.finish(30)
    check(f"{answer}: ends with 0", status == 0, status)
    lines = t.screen.display
    line_rows = [i for i, l in enumerate(lines) if "DL0ABC  ISS (ZARYA)" in l]
    check(f"{answer}: a line of numbers for each pass", len(line_rows) == len(passes), line_rows)
    for k, p in enumerate(passes[:len(line_rows)]):
        check(f"{answer}: pass {k + 1}'s line names its AOS", p["aos_utc"] in lines[line_rows[k]] +
              lines[line_rows[k] + 1].strip(), lines[line_rows[k]])
    h_rows = 24
    if answer != "none":
        images = [e for e in t.events if e.kind in ("sixel", "kitty")]
        check(f"{answer}: one picture a pass", len(images) == len(passes), len(images))
        if answer == "kitty":
            ids = [e.keys.get("i") for e in images]
            check("kitty: each picture an image id of its own (an id sent again replaces its pictures)",
                  len(set(ids)) == len(ids), ids)
        for k, (ev, p) in enumerate(zip(images, passes)):
            img = t.decode(ev)
            w, h = min(h_rows * CELL[1] * 7 // 5, COLS * CELL[0]), h_rows * CELL[1]
            check(f"{answer}: picture {k + 1} is {w} x {h} at the start of a line", img.size == (w, h)
                  and ev.col == 0, (img.size, ev.col))
            check(f"{answer}: pass {k + 1}'s line right under its picture", k < len(line_rows)
                  and line_rows[k] == ev.row + h_rows, (ev.row, line_rows[k:k + 1]))
            x, y = horizon_point(w, h, float(p["aos_azimuth"]))
            got = [img.getpixel((int(x) + dx, int(y) + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
            check(f"{answer}: pass {k + 1}'s AOS on the horizon in the track's colour",
                  any(all(abs(a - b) <= 40 for a, b in zip(g, c)) for g in got for c in TRACK), got)
    else:
        check("braille: no image sequence", not t.events, len(t.events))
        w, h = min(h_rows * 4 * 7 // 5, COLS * 2), h_rows * 4
        for k, p in enumerate(passes[:len(line_rows)]):
            top = line_rows[k] - h_rows
            x, y = horizon_point(w, h, float(p["aos_azimuth"]))
            cells = {(top + int(yy // 4), int(xx // 2)) for xx in (x - 1, x, x + 1) for yy in (y - 1, y, y + 1)}
            dots = [lines[r][c] for r, c in cells if 0 <= r < ROWS]
            check(f"braille: pass {k + 1}'s AOS cell holds dots", any("\u2801" <= d <= "\u28ff" for d in dots), dots)
    t.close()

# Without a terminal: the table as text, nothing graphical, a message.
r = subprocess.run([ZORP, *ARGS, "--sky"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
check("without a terminal: status 0, a message and the table", r.returncode == 0 and "--sky" in r.stderr and
      "terminal" in r.stderr and r.stdout.count("ISS (ZARYA)") == len(passes), r.stderr)
check("without a terminal: no escape sequence", "\x1b" not in r.stdout, repr(r.stdout[:80]))
sys.exit(1 if failures else 0)
