"""zorp90 map on a pseudo-terminal (ptyterm.py).

The map is equirectangular: a place at latitude lat, longitude lon (east)
lies at x = (lon + 180) / 360 * W, y = (90 - lat) / 180 * H of a map W x H
pixels (twice as wide as high, at the top left of the window). The status
line names the selected satellite's sub-point and the time of the frame;
that point is checked against `zorp90 look` at that time, and the station
(the sample's DL0ABC: 48.15 N, 348.42 W = 11.58 E) is known.

Images (sixel decoded by sixel2png, kitty's PNG by PIL): the station's mark
is the pure red square, the selected satellite's the pure green cross; the
centre of each must lie within a pixel of its place. Braille: the cell that
holds the place's pixel (or one of its neighbours within a pixel) is red
for the station, green for the selected satellite. The selected name is
shown whole inside the map. Typing a name selects, arrows step, q and
Escape end with 0, SIGTERM ends it by that signal and the kitty image is
deleted.

With 1,000 satellites the map still draws one frame a second: frames are
counted against the seconds their status lines name over 8 seconds, and
the program's CPU time is read from /proc.

usage: map_view.py <zorp90> <source-dir>
"""

import calendar
import csv
import io
import os
import re
import signal
import subprocess
import sys
import shutil
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import Terminal  # noqa: E402

ZORP = os.path.abspath(sys.argv[1])
SRC = os.path.abspath(sys.argv[2])
SAMPLE = os.path.join(SRC, "sample")
STATION = (48.15, 11.58)
CELL = (10, 20)
STATUS = re.compile(r"^(.+?) at (-?\d+\.\d+),(-?\d+\.\d+) \d+ km (\S+Z) \[(\d+)/(\d+)\]")
failures = 0


def check(name, good, detail=""):
    global failures
    print(("ok   " if good else "FAIL ") + name + ("" if good else ": " + str(detail)))
    if not good:
        failures += 1


def status_of(term):
    for line in term.screen.display:
        m = STATUS.match(line.strip())
        if m:
            return m
    return None


def map_size(cols, rows, braille):
    w, h = (cols * 2, (rows - 1) * 4) if braille else (cols * CELL[0], (rows - 1) * CELL[1])
    w = min(w, 2 * h)
    return w, w // 2


def place(lat, lon, w, h):
    return (lon + 180) / 360 * w, (90 - lat) / 180 * h


def look_sub_point(name, time_utc):
    r = subprocess.run([ZORP, "look", "-C", SAMPLE, "--sat", name, "--time", time_utc, "--format", "csv"],
                       capture_output=True, text=True)
    row = next(csv.DictReader(io.StringIO(r.stdout)))
    return float(row["sub_latitude"]), float(row["sub_longitude"])


def centre_of(img, colour, tol=6):
    px = img.load()
    xs, ys = [], []
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            p = px[x, y]
            if all(abs(a - b) <= tol for a, b in zip(p, colour)):
                xs.append(x + 0.5)
                ys.append(y + 0.5)
    if not xs:
        return None
    return sum(xs) / len(xs), sum(ys) / len(ys)


def start(answer, extra=()):
    graphics = ["--graphics", "braille"] if answer == "none" else []
    return Terminal([ZORP, "map", "-C", SAMPLE, *graphics, *extra], answer=answer, cell=CELL)


def run_case(answer):
    braille = answer == "none"
    t = start(answer)
    check(f"{answer}: the map starts", t.wait(lambda: status_of(t) is not None, 15), t.text())
    t.send(b"ISS")
    check(f"{answer}: typing ISS selects the ISS", t.wait(lambda: (status_of(t) or [None, ""])[1] == "ISS (ZARYA)"
                                                       and "name: ISS" in t.text(), 10), t.text())
    # Two more frames: the picture and the status line of one second.
    frames = t.frames
    t.wait(lambda: t.frames >= frames + 2 if not braille else False, 2.5)
    m = status_of(t)
    name, lat, lon, when = m.group(1), float(m.group(2)), float(m.group(3)), m.group(4)
    llat, llon = look_sub_point("25544", when)
    dlon = abs((lon - llon + 180) % 360 - 180)
    check(f"{answer}: the status line's sub-point is the one look gives at {when}",
          abs(lat - llat) < 0.01 and dlon < 0.01, (lat, lon, llat, llon))
    w, h = map_size(80, 25, braille)
    sx, sy = place(*STATION, w, h)
    ix, iy = place(lat, lon, w, h)
    if not braille:
        images = [e for e in t.events if e.kind in ("sixel", "kitty")]
        check(f"{answer}: frames are {answer} images at the top left", images and images[-1].row == 0
              and images[-1].col == 0, [(e.kind, e.row, e.col) for e in images[-3:]])
        img = t.decode(images[-1])
        check(f"{answer}: the image is the map's {w} x {h}", img.size == (w, h), img.size)
        for what, colour, (x, y) in (("station", (255, 0, 0), (sx, sy)), ("ISS", (0, 255, 0), (ix, iy))):
            c = centre_of(img, colour)
            check(f"{answer}: the {what}'s mark within a pixel of ({x:.1f}, {y:.1f})",
                  c is not None and abs(c[0] - x) <= 1 and abs(c[1] - y) <= 1, c)
    else:
        check("braille: no image sequence", not t.events, len(t.events))
        buf = t.screen.buffer

        def colours_near(x, y):
            cells = {(int(yy // 4), int(xx // 2)) for xx in (x - 1, x, x + 1) for yy in (y - 1, y, y + 1)}
            return {buf[r][c].fg for r, c in cells if 0 <= r < 24 and 0 <= c < 80 and buf[r][c].data != " "}

        for what, colour, (x, y) in (("station", "red", (sx, sy)), ("ISS", "green", (ix, iy))):
            got = colours_near(x, y)
            check(f"braille: the {what}'s cell near ({x:.1f}, {y:.1f}) is {colour}", colour in got, got)
        rows = t.screen.display[: h // 4]
        check("braille: the selected name shows whole inside the map", any("ISS (ZARYA)" in r for r in rows), "")
    # The arrows step through the catalogue and back.
    t.send(b"\r\x1b[C")
    check(f"{answer}: Right selects the next satellite", t.wait(lambda: (status_of(t) or [0, 0, 0, 0, 0, "0"])[5] !=
                                                          m.group(5), 5), t.text())
    t.send(b"\x1b[D")
    check(f"{answer}: Left goes back", t.wait(lambda: (status_of(t) or [0, 0, 0, 0, 0, "0"])[5] == m.group(5), 5),
          t.text())
    t.send(b"q" if answer != "kitty" else b"\x1b")
    status = t.finish(10)
    check(f"{answer}: {'q' if answer != 'kitty' else 'Escape'} ends with 0", status == 0, status)
    if answer == "kitty":
        check("kitty: the image is deleted at the end", t.events and t.events[-1].kind == "kitty-delete",
              [e.kind for e in t.events[-2:]])
    raw = bytes(t.raw)
    check(f"{answer}: the terminal is restored (cursor shown, normal screen)",
          b"\x1b[?25h" in raw[-400:] or b"\x1b[?12l\x1b[?25h" in raw[-400:], raw[-200:])
    t.close()


for answer in ("sixel", "kitty", "none"):
    run_case(answer)

# A signal ends the map by that signal, as it ends every mode (128 + its
# number in the shell), the terminal restored first.
t = start("none")
t.wait(lambda: status_of(t) is not None, 15)
os.kill(t.pid, signal.SIGTERM)
status = t.finish(10)
check("SIGTERM ends the map by SIGTERM", status == -signal.SIGTERM, status)
check("SIGTERM: the terminal is restored", b"\x1b[?25h" in bytes(t.raw)[-400:], bytes(t.raw)[-200:])
t.close()

# Answers that come after the wait (a slow link) reach the map as input: they
# are dropped whole, neither ending the map (their Escape) nor typing a name.
t = Terminal([ZORP, "map", "-C", SAMPLE], answer="kitty", cell=CELL, answer_delay=0.5)
t.wait(lambda: status_of(t) is not None, 15)
end = time.monotonic() + 2.5
while time.monotonic() < end:  # the answers go out meanwhile
    t.pump(0.1)
check("late answers: they came", not t.due, t.due)
m = status_of(t)
check("late answers: the map runs on, nothing typed", t.status is None and m is not None
      and "name:" not in t.text(), t.text()[-300:])
t.send(b"\x1b")
check("late answers: Escape still ends with 0", t.finish(10) == 0, t.status)
t.close()

# No terminal: a message, status 1.
r = subprocess.run([ZORP, "map", "-C", SAMPLE], capture_output=True, text=True, stdin=subprocess.DEVNULL)
check("without a terminal: status 1 and a message", r.returncode == 1 and "terminal" in r.stderr, r.stderr)


# --sat chooses from the data folder's catalogue (a satellite that is not
# among ZORP.TLE's 17); without --sat the map shows ZORP.TLE's.
folder = tempfile.mkdtemp()
for name in os.listdir(SAMPLE):
    if os.path.isfile(os.path.join(SAMPLE, name)):
        shutil.copy(os.path.join(SAMPLE, name), folder)
shutil.copy(os.path.join(SRC, "tests", "formats", "fixtures", "catalogue-2018.tle"), os.path.join(folder, "catalogue.tle"))
for sel, want, count in (["METEOR-M 2", "METEOR-M 2", "/1]"], [None, None, "/17]"]):
    extra = ["--sat", sel] if sel else []
    t = Terminal([ZORP, "map", "-C", folder, "--graphics", "braille", *extra], answer="none", cell=CELL)
    shown = t.wait(lambda: status_of(t) is not None and count in t.text()
                   and (want is None or status_of(t).group(1) == want), 15)
    check(f"catalogue: {'--sat ' + sel if sel else 'without --sat'} shows {want or 'the 17 of ZORP.TLE'}", shown,
          t.text()[-300:])
    t.send(b"\x1b")
    t.finish(10)
    t.close()
shutil.rmtree(folder)

# 1,000 satellites: the sample's ISS elements with their mean anomaly spread
# round the orbit and their own numbers and names.
def checksum(line):
    return sum(int(c) if c.isdigit() else 1 if c == "-" else 0 for c in line[:68]) % 10


lines = open(os.path.join(SAMPLE, "ZORP.TLE")).read().splitlines()
i = next(k for k, line in enumerate(lines) if line.startswith("1 25544"))
l1, l2 = lines[i], lines[i + 1]
tmp = tempfile.mkdtemp()
many = os.path.join(tmp, "many.tle")
with open(many, "w") as f:
    for k in range(1000):
        num = "%05d" % (70000 + k) if k < 30000 else None
        a = l1[:2] + num + l1[7:68]
        b = l2[:2] + num + l2[7:43] + "%8.4f" % (k * 0.36 % 360) + l2[51:68]
        a += str(checksum(a))
        b += str(checksum(b))
        f.write("SAT %04d\n%s\n%s\n" % (k, a, b))
t = start("kitty", ["--elements", many])
check("1000 satellites: the map starts", t.wait(lambda: status_of(t) is not None and "/1000]" in t.text(), 20),
      t.text()[-300:])
t.pump(1.5)


def frame_second():
    # The second the last frame read was drawn for, from its status line.
    m = status_of(t)
    return calendar.timegm(time.strptime(m.group(4), "%Y-%m-%dT%H:%M:%SZ")) if m else None


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# Frames are counted against the seconds their own status lines name, so a
# reader that falls behind a busy machine (frames still in the terminal's
# buffer at the start) cannot make the program look too fast or too slow.
f0, s0, w0 = t.frames, frame_second(), time.monotonic()
c0 = cpu_seconds(t.pid)
while time.monotonic() - w0 < 8:
    t.pump(0.1)
frames, s1 = t.frames - f0, frame_second()
cpu = (cpu_seconds(t.pid) - c0) / (time.monotonic() - w0)
seconds = s1 - s0 if s0 is not None and s1 is not None else None
print(f"note 1000 satellites: {frames} frames for {seconds} s of status times in 8 s, CPU {100 * cpu:.1f}% of a core")
# The status row is written before its picture, so one frame may straddle
# the start of the count; on a loaded machine a frame woken late in its
# second may read the clock in the next, whose frame then shows the same
# second again (two such in a count). Drawing without pause, or every other
# second, is far outside.
check("1000 satellites: one frame for each second drawn",
      seconds is not None and -1 <= frames - seconds <= 2, (frames, seconds))
check("1000 satellites: the frames keep up with the clock (at least 6 seconds in 8 s)",
      seconds is not None and seconds >= 6, seconds)
t.send(b"\x1b")
t.finish(10)
t.close()

sys.exit(1 if failures else 0)
