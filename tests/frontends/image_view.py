"""The map view on a pseudo-terminal (ptyterm.py) that answers as a sixel
terminal, as a kitty terminal, or not at all.

In a sixel or kitty terminal the map shows as an image over the rows that
show pixels. The run: R and F9 at once (so that F9 is served at the first
tracking step, as <F9> is in a key file), some seconds of moving icons
(--clock-step 1), then F10: while the program waits at its question the
picture (every image decoded: sixel by sixel2png, kitty's PNG by PIL) is
compared pixel for pixel with the PBM of the scripted run that stopped at the
same question (the same keys and clock reading; found through the time the
data line shows). Each emulated pixel is read at the centre of its place in
the picture; it must be the palette colour its PBM pixel and the colour marks
give, within 6 of 255 per channel (sixel's percentages of 255 are off by at
most 1.3). Then a satellite is chosen (its icon turns green), Escape must take
the image away (kitty: a delete; sixel: a cleared screen) and D ends with 0.
The image bytes of the map view are measured: every frame under 30 KB and the
link under 300 KB/s.

Where the terminal does not answer, or braille is asked for, or the program
runs inside tmux or screen: braille, no image sequence at all.

usage: image_view.py <zorp90> <source-dir>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import Terminal, image_geometry, read_pbm  # noqa: E402

ZORP = os.path.abspath(sys.argv[1])
SRC = os.path.abspath(sys.argv[2])
CLOCK = "01-20-2018 12:00:00"
F9, F10 = "\x1b[20~", "\x1b[21~"
CELL = (10, 20)
STATION = (497, 33)  # map pixel of the sample station (DL0ABC, Munich)
STATION_MARK = (STATION[0] - 2, STATION[1] - 1, 5, 3)  # the ring of radius 2
PALETTE = {"background": (0, 0, 0), "foreground": (255, 255, 255), "red": (255, 85, 85), "green": (85, 255, 85)}
TOLERANCE = 6

failures = 0


def fail(msg):
    global failures
    failures += 1
    print("FAIL: " + msg)


def ok(msg):
    print("ok   " + msg)


tmp = tempfile.mkdtemp()
data = os.path.join(tmp, "data")
shutil.copytree(os.path.join(SRC, "sample"), data)


def scripted(keys, step):
    """Screen text rows and the PBM of the scripted run with `keys`."""
    kf, sf = os.path.join(tmp, "keys"), os.path.join(tmp, "screen.txt")
    with open(kf, "w") as f:
        f.write(keys)
    subprocess.run([ZORP, "-C", data, "--clock", CLOCK, "--clock-step", str(step), "--keys", kf, "--screen", sf],
                   capture_output=True, timeout=120)
    with open(sf) as f:
        rows = f.read().split("\n")
    return rows, read_pbm(sf + ".pbm")[2]


def shown_time(row_text):
    m = re.search(r"At Time=\s*(\d\d):(\d\d):(\d\d)", row_text)
    return None if not m else (int(m.group(1)) - 12) * 3600 + int(m.group(2)) * 60 + int(m.group(3))


def pixel_rows(pbm, text_rows):
    """Text rows up to the last one with a cell of pixels that is no character."""
    last = 0
    for r in range(25):
        for c in range(80):
            if text_rows[r][c] == " " and any(pbm[y][x] for y in range(r * 8, r * 8 + 8) for x in range(c * 8, c * 8 + 8)):
                last = r + 1
                break
    return last


def sample_grid(picture, rows):
    """The colour name of each emulated pixel of the top `rows` text rows, read
    at the centre of its place in the picture (None: no palette colour)."""
    cx, cy, cw, chh = image_geometry(rows, CELL)
    first_col = cx // CELL[0]
    ox = first_col * CELL[0] + (cx - first_col * CELL[0])
    px = picture.load()
    grid = []
    for y in range(rows * 8):
        line = []
        wy = cy + int((y + 0.5) * chh / (rows * 8))
        for x in range(640):
            wx = ox + int((x + 0.5) * cw / 640)
            rgb = px[wx, wy]
            name = None
            for n, p in PALETTE.items():
                if max(abs(a - b) for a, b in zip(rgb, p)) <= TOLERANCE:
                    name = n
            line.append(name)
        grid.append(line)
    return grid


def inside(rect, x, y):
    return rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


def compare_with_pbm(name, grid, pbm):
    bad = []
    for y, line in enumerate(grid):
        for x, got in enumerate(line):
            if pbm[y][x] == 0:
                want = "background"
            else:
                want = "red" if inside(STATION_MARK, x, y) else "foreground"
            if got != want:
                bad.append((x, y, want, got))
    if bad:
        fail("%s: %d of %d pixels differ from the PBM, first %s" % (name, len(bad), 640 * len(grid), bad[:5]))
    else:
        ok("%s: all %d pixels match the PBM (station ring red)" % (name, 640 * len(grid)))


def image_case(name, answer, pixels_in_winsize):
    t = Terminal([ZORP, "-C", data, "--clock", CLOCK, "--clock-step", "1"], answer=answer, cell=CELL,
                 pixels_in_winsize=pixels_in_winsize, workdir=tmp)
    try:
        if not t.wait_text("ENTER SELECTION", 60):
            fail(name + ": no main menu")
            return
        asked = [q for _, q in t.queries]
        if asked[:1] != ["kitty"] or "da1" not in asked:
            fail("%s: the terminal was not asked (queries %s)" % (name, asked))
        shown = t.text()
        if "62;" in shown or "OK" in shown or "\x1b" in shown:
            fail(name + ": the answers show on the screen")

        t.send("R" + F9)
        if not t.wait(lambda: any(e.kind == answer for e in t.events), 60):
            fail(name + ": no %s image in the map view" % answer)
            return
        # Icons move for a while; the images of that time are measured.
        first = next(e.frame for e in t.events if e.kind == answer)
        start = time.monotonic()
        t.wait(lambda: time.monotonic() - start > 3 and len(t.frame_bytes) - first >= 20, 60)
        sizes = t.frame_bytes[first:]
        span = t.frame_times[-1] - t.frame_times[first] if len(sizes) > 1 else 0
        rate = sum(sizes[:-1]) / span if span > 0 else 0
        print("     %s: %d frames in %.1f s, %.0f bytes a frame (largest %d), %.0f bytes/s"
              % (name, len(sizes), span, sum(sizes) / max(1, len(sizes)), max(sizes or [0]), rate))
        if len(sizes) < 10:
            fail("%s: only %d image frames while icons moved" % (name, len(sizes)))
        if max(sizes or [0]) >= 30000:
            fail("%s: a frame of %d bytes" % (name, max(sizes)))
        if rate >= 300000:
            fail("%s: %.0f bytes/s" % (name, rate))

        t.send(F10)
        if not t.wait_text("WHICH SATELLITE?", 60):
            fail(name + ": no question after F10")
            return
        t.settle(1.0, 60)
        lines = t.screen.display
        secs = shown_time(lines[19])
        if secs is None:
            fail(name + ": no time on the data line: %r" % lines[19])
            return
        # The scripted run that stops at the same question.
        k = max(0, secs)
        for _ in range(6):
            rows, pbm = scripted("R<F9><Idle %d><F10>" % k, 1) if k > 0 else scripted("R<F9><F10>", 1)
            got = shown_time(rows[19])
            if got == secs:
                break
            k = max(0, k + secs - got)
        else:
            fail(name + ": no scripted run shows %s" % lines[19])
            return
        # Text rows: what curses drew below the image.
        k_rows = pixel_rows(pbm, rows)
        full = [e for e in t.events if e.kind == answer and e.row == 0]
        if not full or t.decode(full[0]).size[1] != k_rows * CELL[1]:
            fail("%s: the first image is not %d rows high" % (name, k_rows))
        text_rows = [l.replace("\u2800", " ") for l in lines]
        if any(text_rows[r].strip() for r in range(k_rows)):
            fail(name + ": curses wrote into the rows under the image")
        if [l.rstrip() for l in text_rows[k_rows:]] != [l.rstrip() for l in rows[k_rows:25]]:
            fail(name + ": the text rows differ from the scripted screen:\n" + "\n".join(text_rows[k_rows:]))
        else:
            ok(name + ": the text rows below the image are the scripted screen's")
        picture = t.picture()
        picture.save(os.path.join(tmp, answer + ".png"))
        compare_with_pbm(name, sample_grid(picture, k_rows), pbm)

        # A satellite chosen: its icon turns green.
        t.send("NOAA 18\r")
        before = len(t.events)
        t.wait(lambda: len(t.events) > before + 3, 60)
        grid = sample_grid(t.picture(), k_rows)
        greens = [(x, y) for y, line in enumerate(grid) for x, v in enumerate(line) if v == "green"]
        if not greens:
            fail(name + ": no green icon after choosing NOAA 18")
        else:
            w = max(x for x, _ in greens) - min(x for x, _ in greens) + 1
            h = max(y for _, y in greens) - min(y for _, y in greens) + 1
            if w > 9 or h > 5:
                fail("%s: green over %d x %d pixels (an icon is 9 x 5)" % (name, w, h))
            else:
                ok("%s: the chosen satellite's icon is green (%d pixels in %d x %d)" % (name, len(greens), w, h))

        # Escape: the menu, and the image is gone.
        t.send("\x1b")
        if not t.wait_text("ENTER SELECTION", 60):
            fail(name + ": Escape does not return to the menu")
        t.settle(0.5, 30)
        raw = bytes(t.raw)
        if answer == "kitty":
            if not t.events or t.events[-1].kind != "kitty-delete":
                fail(name + ": the image is not deleted on leaving the map view")
        elif raw.rfind(b"\x1b[2J") < raw.rfind(b"\x1bP"):
            fail(name + ": the screen is not cleared after the last image")
        t.send("D")
        status = t.finish(60)
        if status != 0:
            fail("%s: exit status %s" % (name, status))
        else:
            ok(name + ": the image leaves with the map view; D ends with 0")
    finally:
        t.close()


def braille_case(name, answer, args, env, asked, delay=0.0):
    t = Terminal([ZORP, "-C", data, "--clock", CLOCK] + args, answer=answer, cell=CELL, env=env, workdir=tmp,
                 answer_delay=delay)
    try:
        if not t.wait_text("ENTER SELECTION", 60):
            fail(name + ": no main menu")
            return
        if bool(t.queries) != asked:
            fail("%s: queries %s" % (name, [q for _, q in t.queries]))
        if delay:
            # Answers that come late are neither shown nor taken for keys
            # (the menu would beep at them).
            t.wait(lambda: not t.due, 60)
            t.settle(0.5, 30)
            if b"\x07" in t.raw or "62;" in t.text() or "ENTER SELECTION" not in t.text():
                fail(name + ": the late answers were read as keys or shown")
        t.send("R" + F9)
        if not t.wait(lambda: t.text().count("\u28ff") + len(re.findall("[\u2801-\u28ff]", t.text())) > 200, 60):
            fail(name + ": no braille map")
        t.send("\x1b")
        t.wait_text("ENTER SELECTION", 60)
        t.send("D")
        status = t.finish(60)
        raw = bytes(t.raw)
        images = raw.count(b"\x1bP") + len(re.findall(rb"\x1b_G(?![^\x1b]*a=q)", raw))
        if images or status != 0:
            fail("%s: %d image sequences, exit status %s" % (name, images, status))
        else:
            ok(name + ": braille, no image sequence")
    finally:
        t.close()


began = time.monotonic()
for case in [
    # name, answer as, cell size through TIOCGWINSZ (else CSI 16 t)
    ("sixel terminal", "sixel", False),
    ("kitty terminal", "kitty", True),
]:
    image_case(*case)
    print("     (%.1f s)" % (time.monotonic() - began))

for case in [
    # name, answer as, options, environment, asked
    ("terminal without answers", "none", [], {}, True),
    ("sixel terminal answering too late", "sixel", [], {}, True, 0.6),
    ("--graphics braille", "sixel", ["--graphics", "braille"], {}, False),
    ("inside tmux", "sixel", [], {"TMUX": "/tmp/tmux-0/default,1,0"}, False),
    ("TERM=screen", "sixel", [], {"TERM": "screen"}, False),
]:
    braille_case(*case)

shutil.rmtree(tmp, ignore_errors=True)
if failures:
    print("%d check(s) failed" % failures)
    sys.exit(1)
print("PASS")
