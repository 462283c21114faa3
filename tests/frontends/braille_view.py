"""The map view in braille on a pseudo-terminal (ptyterm.py), cell for cell
against the braille that the scripted run's PBM gives: at 80 x 25 a dot for
4 x 2 pixels, in a window of at least 160 x 50 a dot for 2 x 1 pixels with
each character of the screen in the first of its 2 x 2 cells; smaller large
windows keep the 80 x 25 grid. The station's cells are red, no other cell has
a colour. The clock stands still (--clock-step 0), so the map is the same
after every pass.

usage: braille_view.py <zorp90> <source-dir>
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import Terminal, read_pbm  # noqa: E402

ZORP = os.path.abspath(sys.argv[1])
SRC = os.path.abspath(sys.argv[2])
CLOCK = "01-20-2018 12:00:00"
F9 = "\x1b[20~"
STATION_MARK = (495, 32, 5, 3)  # the ring round the sample station's map pixel (497, 33)
MAP_PIXEL_ROWS = 136  # the map's text rows 1..17
BITS = {(0, 0): 0x01, (0, 1): 0x02, (0, 2): 0x04, (1, 0): 0x08, (1, 1): 0x10, (1, 2): 0x20, (0, 3): 0x40,
        (1, 3): 0x80}

failures = 0


def fail(msg):
    global failures
    failures += 1
    print("FAIL: " + msg)


tmp = tempfile.mkdtemp()
data = os.path.join(tmp, "data")
shutil.copytree(os.path.join(SRC, "sample"), data)
with open(os.path.join(tmp, "keys"), "w") as f:
    f.write("R<F9><Idle 200>")
subprocess.run([ZORP, "-C", data, "--clock", CLOCK, "--keys", os.path.join(tmp, "keys"), "--screen",
                os.path.join(tmp, "screen.txt")], capture_output=True, timeout=120)
pbm = read_pbm(os.path.join(tmp, "screen.txt.pbm"))[2]
with open(os.path.join(tmp, "screen.txt")) as f:
    screen_rows = f.read().split("\n")


def expected(cell_w, cell_h):
    """Braille cells of the map rows and the cells that must be red, for cells
    of cell_w x cell_h pixels (a dot: cell_w / 2 x cell_h / 4)."""
    dot_w, dot_h = cell_w // 2, cell_h // 4
    cells, red = {}, set()
    for r in range(MAP_PIXEL_ROWS // cell_h):
        for c in range(640 // cell_w):
            dots = 0
            for (dx, dy), bit in BITS.items():
                if any(pbm[y][x] for y in range(r * cell_h + dy * dot_h, r * cell_h + (dy + 1) * dot_h)
                       for x in range(c * cell_w + dx * dot_w, c * cell_w + (dx + 1) * dot_w)):
                    dots |= bit
            cells[(r, c)] = chr(0x2800 + dots)
            mx, my, mw, mh = STATION_MARK
            if any(pbm[y][x] for y in range(max(r * cell_h, my), min((r + 1) * cell_h, my + mh))
                   for x in range(max(c * cell_w, mx), min((c + 1) * cell_w, mx + mw))):
                red.add((r, c))
    return cells, red


def differences(t, cells, red):
    bad = []
    for (r, c), want in cells.items():
        ch = t.screen.buffer[r][c]
        colour = "red" if (r, c) in red else "default"
        if ch.data != want or ch.fg != colour:
            bad.append((r, c, want, colour, ch.data, ch.fg))
    return bad


for name, cols, rows, fine in [
    ("80 x 25", 80, 25, False),
    ("120 x 40", 120, 40, False),
    ("160 x 50", 160, 50, True),
]:
    t = Terminal([ZORP, "-C", data, "--clock", CLOCK, "--graphics", "braille"], cols=cols, rows=rows, workdir=tmp)
    try:
        if not t.wait_text("ENTER SELECTION", 60):
            fail(name + ": no main menu")
            continue
        t.send("R" + F9)
        cells, red = expected(4, 4) if fine else expected(8, 8)
        if not red:
            fail(name + ": the fixture has no station ring")
        t.wait(lambda: not differences(t, cells, red), 60)
        bad = differences(t, cells, red)
        if bad:
            fail("%s: %d of %d map cells differ (row, col, want, colour, got, colour): %s"
                 % (name, len(bad), len(cells), bad[:4]))
        else:
            print("ok   %s: %d braille cells of the map as the PBM gives them, %d red" % (name, len(cells), len(red)))
        # The station line: the characters where their cells are.
        line = screen_rows[19].rstrip()
        want = "".join(ch + " " for ch in line).rstrip() if fine else line
        got = t.screen.display[38 if fine else 19].replace("\u2800", " ").rstrip()
        if got != want:
            fail("%s: the station line is %r, want %r" % (name, got, want))
        t.send("\x1b")
        t.wait_text("ENTER SELECTION", 60)
        t.send("D")
        status = t.finish(60)
        if status != 0:
            fail("%s: exit status %s" % (name, status))
    finally:
        t.close()

shutil.rmtree(tmp, ignore_errors=True)
if failures:
    print("%d check(s) failed" % failures)
    sys.exit(1)
print("PASS")
