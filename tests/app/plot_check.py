"""zorp90 passes --plot, checked by the picture's geometry.

One plot in a picture lies in a cell of 380 x 420 pixels: its horizon circle
has a radius of 150 pixels around (190, 214), the zenith in the middle,
north up and east to the right; a direction at azimuth A and elevation E
lies (90 - E) / 90 * 150 pixels from the centre. The PNG of the ISS's pass
over the sample station on 2018-01-20 is read back at the points of its AOS,
culmination and LOS, each computed here from the look angles that
`zorp90 look` gives at the times `zorp90 passes` names: each must be in one
of the track's colours (the culmination in the colour of the pass's
visibility). The station's mask (--mask: a wall of 25 degrees from
azimuth 20 to 70) must be shaded up to its line, and so must the ring below
the minimum elevation (10 degrees here) elsewhere; the sky above them not. The SVG must parse as XML with one track path (the dark casing of
width 5) for each pass drawn, as many as --plot-limit lets through.

usage: plot_check.py <zorp90> <source-dir>
"""

import csv
import io
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from PIL import Image

ZORP, SRC = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SAMPLE = os.path.join(SRC, "sample")
CENTRE, RADIUS = (190.0, 214.0), 150.0
COLOURS = {"visible": (240, 120, 0), "sunlit": (225, 190, 0), "eclipsed": (40, 90, 200)}
MASK = (178, 190, 160)
failures = 0


def check(name, good, detail=""):
    global failures
    print(("ok   " if good else "FAIL ") + name + ("" if good else ": " + detail))
    if not good:
        failures += 1


def run(*args):
    r = subprocess.run([ZORP, *args], capture_output=True, text=True, env={**os.environ, "TZ": "UTC"})
    return r.returncode, r.stdout, r.stderr


def point(az, el):
    r = RADIUS * (90 - el) / 90
    return CENTRE[0] + r * math.sin(math.radians(az)), CENTRE[1] - r * math.cos(math.radians(az))


def near(a, b, tol=40):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


tmp = tempfile.mkdtemp()
# A wall of 25 degrees in the north-east (away from the pass's track), the
# minimum elevation of 10 degrees a floor under it elsewhere.
mask = os.path.join(tmp, "wall.mask")
with open(mask, "w") as f:
    f.write("# trees to the north-east\n0 0\n19 0\n20 25\n70 25\n71 0\n")
window = ["-C", SAMPLE, "--sat", "25544", "--from", "2018-01-20T01:00:00Z", "--hours", "1.5",
          "--min-elevation", "10", "--mask", mask]
png = os.path.join(tmp, "iss.png")
status, out, err = run("passes", *window, "--format", "csv", "--plot", png)
check("passes --plot ends with 0", status == 0, err)
rows = list(csv.DictReader(io.StringIO(out)))
check("one pass of the ISS in the window", len(rows) == 1, out)
if not rows:
    sys.exit(1)
p = rows[0]
img = Image.open(png).convert("RGB")
check("the PNG holds one plot and a timeline", img.width >= 380 and img.height > 420, str(img.size))

for key, time in (("aos", p["aos_utc"]), ("max", p["max_utc"]), ("los", p["los_utc"])):
    s, look, e = run("look", "-C", SAMPLE, "--sat", "25544", "--time", time, "--format", "csv")
    row = next(csv.DictReader(io.StringIO(look)))
    az, el = float(row["azimuth"]), float(row["elevation"])
    x, y = point(az, el)
    # The track is 3 pixels wide: its colour within a pixel of the point.
    got = [img.getpixel((int(round(x)) + dx, int(round(y)) + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    wanted = [COLOURS[p["visibility"]]] if key == "max" else list(COLOURS.values())
    check(f"{key} at az {az:.1f} el {el:.1f} (pixel {x:.0f},{y:.0f}) in the track's colour",
          any(near(g, w) for g in got for w in wanted), f"pixels {got}")

# The ring under the minimum elevation is shaded away from the track; the
# sky above it is not. Sample the azimuths the track and the wall leave.
track_az = [float(p["aos_azimuth"]), float(p["max_azimuth"]), float(p["los_azimuth"])]
shaded = clear = samples = 0
for az in (7.5 + 15 * k for k in range(24)):  # off the lines of N, E, S and W
    if any(min(abs(az - t), 360 - abs(az - t)) < 20 for t in track_az) or 15 <= az <= 75:
        continue
    samples += 1
    if near(img.getpixel(tuple(int(v) for v in point(az, 5))), MASK, 12):
        shaded += 1
    if not near(img.getpixel(tuple(int(v) for v in point(az, 20))), MASK, 12):
        clear += 1
check(f"the ring below 10 degrees shaded at all {samples} azimuths", samples >= 8 and shaded == samples,
      f"{shaded} of the samples")
check(f"the sky above 10 degrees not at all {samples}", clear == samples, f"{clear} of the samples")
# The wall: shaded up to 25 degrees between azimuths 20 and 70, not above.
for az in (30, 45, 60):
    inside = img.getpixel(tuple(int(v) for v in point(az, 20)))
    above = img.getpixel(tuple(int(v) for v in point(az, 32)))
    check(f"the mask's wall at azimuth {az} shaded to 25 degrees", near(inside, MASK, 12) and not near(above, MASK, 12),
          (inside, above))

# SVG: one track path a pass, as many as the limit lets through.
for limit, hours in ((12, 6), (3, 6)):
    svg = os.path.join(tmp, f"day{limit}.svg")
    status, out, err = run("passes", "-C", SAMPLE, "--from", "2018-01-20T00:00:00Z", "--hours", str(hours),
                           "--format", "csv", "--plot", svg, "--plot-limit", str(limit))
    n = len(list(csv.DictReader(io.StringIO(out))))
    tree = ET.parse(svg)
    tracks = sum(1 for el in tree.iter() if el.tag.endswith("path") and "stroke-width:5;" in el.get("style", ""))
    check(f"SVG with --plot-limit {limit}: one track path for each of min({limit}, {n}) passes",
          tracks == min(limit, n), f"{tracks} track paths")

# A window without passes: a timeline with its hours all the same.
empty = os.path.join(tmp, "none.png")
status, out, err = run("passes", "-C", SAMPLE, "--sat", "25544", "--from", "2018-01-20T01:00:00Z", "--hours", "0.1",
                       "--format", "csv", "--plot", empty)
none_img = Image.open(empty) if os.path.exists(empty) else None
check("no passes: a timeline picture still", status == 0 and len(out.splitlines()) == 1 and none_img is not None
      and none_img.height > 80, (status, out, none_img and none_img.size))

# PDF: two pages (the plots, the timeline).
pdf = os.path.join(tmp, "day.pdf")
status, out, err = run("passes", *window, "--plot", pdf)
data = open(pdf, "rb").read() if os.path.exists(pdf) else b""
pages = len(re.findall(rb"/Type\s*/Page[^s]", data))
check("PDF: the plots on one page, the timeline on another", status == 0 and data.startswith(b"%PDF") and pages == 2,
      f"{pages} pages {err}")

# Refusals: a name without a known ending (status 2, nothing written), a
# folder that cannot be written (status 1, named).
status, out, err = run("passes", *window, "--plot", os.path.join(tmp, "x.gif"))
check("a .gif is refused with status 2", status == 2 and ".svg" in err and not os.path.exists(os.path.join(tmp, "x.gif")), err)
bad = os.path.join(tmp, "no", "such", "x.png")
status, out, err = run("passes", *window, "--plot", bad)
check("an unwritable picture ends with 1 and names the file", status == 1 and bad in err, f"{status} {err}")
status, out, err = run("passes", *window, "--plot-limit", "x")
check("a bad --plot-limit is refused with status 2", status == 2, err)

sys.exit(1 if failures else 0)
