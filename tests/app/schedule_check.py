"""zorp90 schedule end to end.

The plan of a day for satellites of the sample elements over stations with
slow rotators (1 degree a second): in every output form the same passes;
the CSV and JSON rows as the columns say, the calendar parsed back with
Debian's python3-icalendar; at each station no two passes overlap, and
between one pass's LOS and the next one's AOS there is at least the time an
azimuth turn the short way round the circle takes (from the satellite's
direction at LOS to the one at AOS, from `zorp90 look`): no rotator turns
less. The same plan with fast rotators takes some pair the slow ones cannot
(so the check above can fail). --once: a satellite's pass at one station
only; --value elevation; faults in the inputs.

Run as: python3 schedule_check.py ZORP90 SOURCE_DIR
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
from datetime import datetime, timezone

Z, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402

icalendar = require.module("icalendar", "python3-icalendar")
failed = False
ELEMENTS = os.path.join(SRC, "sample", "ZORP.TLE")
COLUMNS = ["station", "satellite", "norad_id", "aos_utc", "los_utc", "max_elevation", "transmitter", "priority",
           "value"]


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:1500]), flush=True)
    if not ok:
        failed = True


def run(args):
    return subprocess.run([Z] + args, capture_output=True, text=True, timeout=120)


def when(s):
    return datetime.strptime(s, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)


tmp = tempfile.mkdtemp()


def write(name, text):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def stations(rate):
    return write("stations-%g.csv" % rate,
                 "name,latitude,longitude,altitude_m,slew_az_deg_s,slew_el_deg_s,rotator_limits\n"
                 "NORTH,52,0,10,%g,%g,0:360:90\n"
                 "SOUTH,-34,18,0,%g,%g,0:360:90\n" % (rate, rate, rate, rate))


priorities = write("priorities.csv", "sat,priority,min_elevation,transmitter\n"
                                     "25544,3,,145.800\n27607,2,5,436.795/145.850\n43017,1,,\n"
                                     "24278,2,,435.850\n28654,1,10,137.100\n33591,1,10,137.100\n")
window = ["--from", "2018-01-21T00:00:00Z", "--hours", "24"]
base = ["schedule", "--elements", ELEMENTS, "--priorities", priorities] + window

slow = stations(1)
outs = {}
for fmt in ("text", "csv", "json", "ics"):
    r = run(base + ["--stations", slow, "--format", fmt])
    check("--format %s: status 0" % fmt, r.returncode == 0 and r.stderr == "", r.stderr)
    outs[fmt] = r.stdout

rows = list(csv.DictReader(io.StringIO(outs["csv"])))
check("CSV: the columns", outs["csv"].splitlines()[0] == ",".join(COLUMNS), outs["csv"][:200])
check("CSV: passes at both stations", {r["station"] for r in rows} == {"NORTH", "SOUTH"} and len(rows) > 20, len(rows))
check("CSV: in AOS order", [r["aos_utc"] for r in rows] == sorted(r["aos_utc"] for r in rows))
prio = {"25544": 3, "27607": 2, "43017": 1, "24278": 2, "28654": 1, "33591": 1}
tx = {"25544": "145.800", "27607": "436.795/145.850", "24278": "435.850", "28654": "137.100", "33591": "137.100",
      "43017": ""}
# (the value is of the unrounded AOS and LOS: up to a second of priority-minutes apart)
bad = [r for r in rows if abs(float(r["value"]) - prio[r["norad_id"]] *
                              (when(r["los_utc"]) - when(r["aos_utc"])).total_seconds() / 60) >
       prio[r["norad_id"]] / 60 + 0.006
       or float(r["priority"]) != prio[r["norad_id"]] or r["transmitter"] != tx[r["norad_id"]]]
check("CSV: value = priority x minutes, the transmitter of the priorities", not bad, bad[:3])
check("CSV: the minimum elevations of the priorities", all(float(r["max_elevation"]) >= 5 for r in rows
                                                           if r["norad_id"] == "27607") and
      all(float(r["max_elevation"]) >= 10 for r in rows if r["norad_id"] in ("28654", "33591")))

js = json.loads(outs["json"])
check("JSON: the same rows", len(js) == len(rows) and all(
    list(j.keys()) == COLUMNS and j["norad_id"] == int(r["norad_id"]) and j["aos_utc"] == r["aos_utc"] and
    j["station"] == r["station"] and abs(j["value"] - float(r["value"])) < 1e-9 for j, r in zip(js, rows)), js[:2])

text = outs["text"].splitlines()
check("text: a header, a rule, a line a pass", text[0].split() == COLUMNS and set(text[1]) <= {"-", " "} and
      len(text) == len(rows) + 2, text[:3])
check("text: the rows' AOS in their column", all(r["aos_utc"] in line for r, line in zip(rows, text[2:])))

cal = icalendar.Calendar.from_ical(outs["ics"])
events = [e for e in cal.walk("VEVENT")]
check("ics: parsed back, an event a pass", len(events) == len(rows), len(events))
raw = subprocess.run([Z] + base + ["--stations", slow, "--format", "ics"], capture_output=True, timeout=120).stdout
check("ics: CRLF line ends, lines of at most 75 octets", b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b"")
      and max(len(line) for line in raw.split(b"\r\n")) <= 75)
check("ics: start and end are AOS and LOS, the summary names both",
      all(e.decoded("dtstart") == when(r["aos_utc"]) and e.decoded("dtend") == when(r["los_utc"]) and
          r["satellite"] in str(e.get("summary")) and r["station"] in str(e.get("summary")) and
          str(e.get("location")) == r["station"] for e, r in zip(events, rows)), events[:1])
check("ics: unique UIDs", len({str(e.get("uid")) for e in events}) == len(events))


def directions(r):
    """The satellite's azimuth at AOS and at LOS, from zorp90 look."""
    at = {"NORTH": "52,0,10", "SOUTH": "-34,18,0"}[r["station"]]
    out = []
    for t in (r["aos_utc"], r["los_utc"]):
        look = run(["look", "--elements", ELEMENTS, "--sat", r["norad_id"], "--at", at, "--time", t,
                    "--format", "csv"])
        out.append(float(next(csv.DictReader(io.StringIO(look.stdout)))["azimuth"]))
    return out


def too_close(plan_rows, rate):
    """Consecutive passes of a station closer than the shortest azimuth turn allows."""
    found = []
    by = {}
    for r in plan_rows:
        by.setdefault(r["station"], []).append(r)
    for st, rs in by.items():
        rs.sort(key=lambda r: r["aos_utc"])
        for a, b in zip(rs, rs[1:]):
            gap = (when(b["aos_utc"]) - when(a["los_utc"])).total_seconds()
            if gap < 0:
                found.append(("overlap", a["aos_utc"], b["aos_utc"]))
            elif gap < 200 / rate:  # only these can be too close for the turn
                turn = abs(directions(a)[1] - directions(b)[0])
                if min(turn, 360 - turn) / rate > gap + 1:
                    found.append((st, a["norad_id"], a["los_utc"], b["norad_id"], b["aos_utc"], gap, turn))
    return found


check("the slow rotators' plan: no overlaps, every turn in time", not too_close(rows, 1), too_close(rows, 1))
fast = run(base + ["--stations", stations(360), "--format", "csv"])
fast_rows = list(csv.DictReader(io.StringIO(fast.stdout)))
check("the fast rotators' plan takes passes the slow ones cannot follow", bool(too_close(fast_rows, 1)) and
      not [f for f in too_close(fast_rows, 1) if f[0] == "overlap"])
total = lambda rs: sum(float(r["value"]) for r in rs)  # noqa: E731
check("the fast rotators' plan is worth more", total(fast_rows) > total(rows), (total(fast_rows), total(rows)))

# --once: two stations side by side share the work.
twins = write("twins.csv", "name,latitude,longitude,altitude_m\nA,52,0,0\nB,52.01,0.01,0\n")
both = list(csv.DictReader(io.StringIO(run(base + ["--stations", twins, "--format", "csv"]).stdout)))
once = run(base + ["--stations", twins, "--format", "csv", "--once"])
once_rows = list(csv.DictReader(io.StringIO(once.stdout)))


def shared(rs):
    out = []
    for a in rs:
        for b in rs:
            if a["station"] < b["station"] and a["norad_id"] == b["norad_id"] and \
                    a["aos_utc"] < b["los_utc"] and b["aos_utc"] < a["los_utc"]:
                out.append((a["norad_id"], a["aos_utc"]))
    return out


check("without --once both stations take the same passes", len(shared(both)) > 5, len(shared(both)))
check("--once: a satellite's pass at one station only", once.returncode == 0 and once_rows and not shared(once_rows),
      shared(once_rows)[:3])
check("--once: solved exactly, nothing on standard error", once.stderr == "", once.stderr)
limit = run(base + ["--stations", twins, "--format", "csv", "--once", "--threads", "2"])
check("--threads: the same plan", limit.stdout == once.stdout)

elev = list(csv.DictReader(io.StringIO(run(base + ["--stations", slow, "--format", "csv", "--value",
                                                   "elevation"]).stdout)))
check("--value elevation: priority x highest elevation", elev and all(
    abs(float(r["value"]) - prio[r["norad_id"]] * float(r["max_elevation"])) < 0.011 for r in elev), elev[:2])

# A horizon mask (the stations file's column, from its folder): a 20-degree
# wall all round; passes are then the time above it.
write("wall.mask", "0 20\n180 20\n")
walled = write("walled.csv", "name,latitude,longitude,altitude_m,mask,slew_az_deg_s,slew_el_deg_s\n"
                             "NORTH,52,0,10,wall.mask,1,1\n")
masked = list(csv.DictReader(io.StringIO(run(base + ["--stations", walled, "--format", "csv"]).stdout)))
sats = sum((["--sat", n] for n in prio), [])
open_sky = list(csv.DictReader(io.StringIO(run(["passes", "--elements", ELEMENTS, "--at", "52,0,10"] + window + sats +
                                                 ["--format", "csv"]).stdout)))
inside = [(m, o) for m in masked for o in open_sky if m["norad_id"] == o["norad_id"] and
          o["aos_utc"] < m["aos_utc"] and m["los_utc"] < o["los_utc"]]
check("a mask: passes above 20 degrees only, each within a pass of the open sky",
      masked and all(float(m["max_elevation"]) >= 20 for m in masked) and len(inside) == len(masked),
      (len(masked), len(inside)))
at_mask = [run(["look", "--elements", ELEMENTS, "--sat", m["norad_id"], "--at", "52,0,10", "--time", m["aos_utc"],
                "--format", "csv"]).stdout for m in masked[:3]]
els = [float(next(csv.DictReader(io.StringIO(t)))["elevation"]) for t in at_mask]
check("a mask: the AOS where the satellite crosses it", all(abs(e - 20) < 0.2 for e in els), els)

# The plan's timeline: a PNG read back, every taken pass a solid bar in its
# antenna's row (the timeline's geometry: rows from 56 px below its top, 22 px
# apart, the bar 4 px into the row and 14 px high; time across 190 to
# width - 20 px); between the bars of a row the row's background shows.
plot = os.path.join(tmp, "plan.png")
r = run(base + ["--stations", slow, "--format", "csv", "--plot", plot])
check("--plot: status 0, the CSV unchanged", r.returncode == 0 and r.stdout == outs["csv"], r.stderr)
try:
    from PIL import Image
    have_pil = True
except ImportError:
    have_pil = False
    require.skip_part("the plan's picture read back needs python3-pil")
if have_pil and os.path.exists(plot):
    img = Image.open(plot).convert("RGB")
    w, h = img.size
    t0, t1 = when("2018-01-21T00:00:00Z"), when("2018-01-22T00:00:00Z")
    span = (t1 - t0).total_seconds()
    x_of = lambda t: 190 + (w - 20 - 190) * (t - t0).total_seconds() / span
    rows = list(csv.DictReader(io.StringIO(outs["csv"])))
    names = ["NORTH", "SOUTH"]
    solid = []
    for row in rows:
        a, b = when(row["aos_utc"]), when(row["los_utc"])
        if x_of(b) - x_of(a) < 3:
            continue  # too short to hold a pixel inside its outline
        y = 56 + 22 * names.index(row["station"]) + 11
        px = img.getpixel((int((x_of(a) + x_of(b)) / 2), y))
        solid.append(px[2] > px[0] + 40 and px != (255, 255, 255))
    check("--plot: every taken pass a solid bar in its antenna's row", solid and all(solid),
          (len(solid), solid.count(False)))
    check("--plot: the picture as wide as the timeline, a row for each antenna", w == 1200 and h == 56 + 22 * 2 + 30,
          img.size)
bad = run(base + ["--stations", slow, "--plot", os.path.join(tmp, "plan.jpg")])
check("--plot with another ending: status 2", bad.returncode == 2 and ".svg" in bad.stderr, bad.stderr)

# Faults.
p = ["--priorities", priorities]
cases = [
    (["--stations", slow], 2, "--priorities"),
    (["--stations", slow, "--priorities", os.path.join(tmp, "none.csv")], 1, "none.csv"),
    (p + ["--stations", write("badcol.csv", "name,latitude,longitude,altitude_m,speed\nX,1,2,3,4\n")], 1,
     "unknown column \"speed\""),
    (p + ["--stations", write("badrate.csv", "name,latitude,longitude,altitude_m,slew_az_deg_s\nX,1,2,3,0\n")], 1,
     "badrate.csv:2"),
    (p + ["--stations", write("badlim.csv", "name,latitude,longitude,altitude_m,rotator_limits\nX,1,2,3,9:1:90\n")],
     1, "badlim.csv:2: rotator_limits"),
    (p + ["--stations", slow, "--format", "xml"], 2, "ics"),
    (p + ["--stations", slow, "--sat", "ISS"], 2, "--priorities"),
    (p + ["--stations", slow, "--value", "money"], 2, "minutes or elevation"),
]
for extra, status, words in cases:
    r = run(["schedule", "--elements", ELEMENTS] + window + extra)
    check("fault %s: status %d, says %s" % (" ".join(extra[-2:]).replace(tmp + "/", ""), status, words),
          r.returncode == status and words in r.stderr and r.stdout == "", (r.returncode, r.stderr))
unknown = run(base[:3] + ["--priorities", write("p2.csv", "sat,priority\n25544,1\nNO SUCH SAT,2\n")] + window +
              ["--stations", slow, "--format", "csv"])
check("an unknown satellite of the priorities: a warning, the others planned",
      unknown.returncode == 0 and "p2.csv:3" in unknown.stderr and "25544" in unknown.stdout, unknown.stderr)

require.finish(failed)
