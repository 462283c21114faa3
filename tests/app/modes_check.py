"""The command-line modes `zorp90 passes` and `zorp90 look` as a user meets
them: the CSV and JSON outputs parsed back, the text table, thread counts and
shards that give the same rows, the exit statuses and their messages.

Run as: python3 modes_check.py ZORP90 SOURCE_DIR
"""
import csv
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

Z, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402
SAMPLE = os.path.join(SRC, "sample")
CATALOGUE = os.path.join(SRC, "tests", "formats", "fixtures", "catalogue-2018.tle")
failed = False

PASS_COLUMNS = ["station", "satellite", "norad_id", "aos_utc", "aos_azimuth", "max_utc",
                "max_elevation", "max_azimuth", "los_utc", "los_azimuth", "duration_s",
                "visibility"]
LOOK_COLUMNS = ["station", "satellite", "norad_id", "time_utc", "azimuth", "elevation",
                "range_km", "range_rate_km_s", "doppler_hz", "sub_latitude", "sub_longitude",
                "height_km", "teme_x_km", "teme_y_km", "teme_z_km", "teme_vx_km_s",
                "teme_vy_km_s", "teme_vz_km_s", "above_mask", "status"]
SECOND = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
MILLI = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:800]))
    if not ok:
        failed = True


def run(*args, cwd=None):
    p = subprocess.run([Z, *args], capture_output=True, text=True, cwd=cwd)
    return p.returncode, p.stdout, p.stderr


def decimals(text):
    return len(text.split(".")[1]) if "." in text else 0


def seconds(t):
    # YYYY-MM-DDTHH:MM:SS(.sss)Z as seconds of a day count (enough to compare).
    import datetime
    t = t.rstrip("Z")
    fmt = "%Y-%m-%dT%H:%M:%S.%f" if "." in t else "%Y-%m-%dT%H:%M:%S"
    d = datetime.datetime.strptime(t, fmt)
    return (d - datetime.datetime(2000, 1, 1)).total_seconds()


WINDOW = ["--from", "2018-01-21T00:00:00Z", "--hours", "30"]
MUNICH = ["--at", "48.15,11.58,520"]

# ---- passes as CSV and JSON ---------------------------------------------------------
rc, out, err = run("passes", "-C", SAMPLE, *MUNICH, *WINDOW, "--format", "csv")
check("passes csv: status 0", rc == 0, err)
rows = list(csv.reader(io.StringIO(out)))
check("passes csv: the header", rows and rows[0] == PASS_COLUMNS, rows[:1])
body = [dict(zip(PASS_COLUMNS, r)) for r in rows[1:]]
check("passes csv: many passes of the 17 sets in 30 hours", len(body) > 80, len(body))
check("passes csv: every row has 12 fields", all(len(r) == 12 for r in rows[1:]))
shape_faults = []
for r in body:
    if r["station"] != "48.15N 11.58E 520m":
        shape_faults.append(("station", r))
    for k in ("aos_utc", "max_utc", "los_utc"):
        if r[k] and not SECOND.match(r[k]):
            shape_faults.append((k, r))
    for k in ("aos_azimuth", "max_elevation", "max_azimuth", "los_azimuth"):
        if r[k] and decimals(r[k]) != 2:
            shape_faults.append((k, r))
    for k in ("aos_azimuth", "max_azimuth", "los_azimuth"):
        if r[k] and not 0 <= float(r[k]) < 360:
            shape_faults.append((k, r))
    if r["aos_utc"] and r["los_utc"]:
        d = seconds(r["los_utc"]) - seconds(r["aos_utc"])
        if not r["duration_s"].isdigit() or abs(int(r["duration_s"]) - d) > 1:
            shape_faults.append(("duration", r))
        if not seconds(r["aos_utc"]) <= seconds(r["max_utc"]) <= seconds(r["los_utc"]):
            shape_faults.append(("order of aos, max, los", r))
    if r["visibility"] not in ("visible", "sunlit", "eclipsed"):
        shape_faults.append(("visibility", r))
    if not -0.005 <= float(r["max_elevation"]) <= 90:
        shape_faults.append(("max_elevation", r))
check("passes csv: times, decimals, azimuths, durations, visibility", not shape_faults, shape_faults[:3])
# Every pass overlaps the window; some begin before it or end after it.
start, end = seconds("2018-01-21T00:00:00Z"), seconds("2018-01-22T06:00:00Z")
overlap = [r for r in body if r["aos_utc"] and r["los_utc"]]
check("passes csv: every pass overlaps the window",
      all(seconds(r["los_utc"]) >= start and seconds(r["aos_utc"]) <= end for r in overlap))
check("passes csv: a pass that rose before the window keeps its real AOS",
      any(seconds(r["aos_utc"]) < start for r in overlap))
# Sorted by AOS, then station, then satellite; rows without an AOS last.
keys = [(r["aos_utc"] == "", r["aos_utc"], r["station"], r["satellite"]) for r in body]
check("passes csv: sorted by aos_utc, station, satellite", keys == sorted(keys))

rc, jout, err = run("passes", "-C", SAMPLE, *MUNICH, *WINDOW, "--format", "json")
check("passes json: status 0", rc == 0, err)
try:
    j = json.loads(jout)
except ValueError as e:
    j = None
    check("passes json: parses", False, e)
if j is not None:
    check("passes json: an array of objects with the columns as keys, in order",
          isinstance(j, list) and all(list(o.keys()) == PASS_COLUMNS for o in j))
    check("passes json: the same rows as the csv", len(j) == len(body))
    same = True
    for o, r in zip(j, body):
        for k in PASS_COLUMNS:
            v = o[k]
            if r[k] == "":
                same &= v is None
            elif k in ("norad_id", "duration_s"):
                same &= isinstance(v, int) and v == int(r[k])
            elif k in ("aos_azimuth", "max_elevation", "max_azimuth", "los_azimuth"):
                same &= isinstance(v, float) and abs(v - float(r[k])) < 1e-9
            else:
                same &= v == r[k]
    check("passes json: numbers as numbers, text as text, the values of the csv", same)

# The text table: a header, a rule, one aligned row per pass.
rc, tout, err = run("passes", "-C", SAMPLE, *MUNICH, *WINDOW)
lines = tout.splitlines()
check("passes text: header and rule", rc == 0 and lines[0].split() == PASS_COLUMNS
      and set(lines[1].replace(" ", "")) == {"-"}, lines[:2])
check("passes text: a row per pass, all as wide as the rule",
      len(lines) == 2 + len(body) and all(len(l.rstrip()) <= len(lines[1]) for l in lines[2:]))

# A satellite that never sets: AOS and LOS empty, its highest point in the window, last.
rc, out, err = run("passes", "-C", SAMPLE, "--at", "38.9,-77", "--from", "2018-01-21T00:00:00Z",
                   "--days", "2", "--sat", "GOES 16", "--sat", "NOAA 19", "--format", "json")
j = json.loads(out)
geo = [o for o in j if o["satellite"] == "GOES 16"]
check("never sets: one row with aos and los null, after the passes",
      len(geo) == 1 and geo[0]["aos_utc"] is None and geo[0]["los_utc"] is None
      and geo[0]["duration_s"] is None and j[-1] is geo[0] and len(j) > 5, geo)
check("never sets: its highest point lies in the window",
      geo and seconds("2018-01-21T00:00:00Z") <= seconds(geo[0]["max_utc"]) <= seconds("2018-01-23T00:00:00Z"))

# A higher minimum elevation keeps only the passes that reach it, cut to it.
rc, out, err = run("passes", "-C", SAMPLE, *MUNICH, *WINDOW, "--format", "csv", "--min-elevation", "30")
high = [dict(zip(PASS_COLUMNS, r)) for r in list(csv.reader(io.StringIO(out)))[1:]]
check("--min-elevation 30: fewer, shorter passes, all reaching 30 degrees",
      rc == 0 and 0 < len(high) < len(body) and all(float(r["max_elevation"]) >= 30 for r in high), len(high))

# ---- thread counts and shards ----------------------------------------------------------
cat_args = ["--elements", CATALOGUE, *MUNICH, "--from", "2018-01-21T00:00:00Z", "--days", "2", "--format", "csv"]
rc1, one, err1 = run("passes", *cat_args, "--threads", "1")
rc7, seven, err7 = run("passes", *cat_args, "--threads", "7")
check("threads: 1 and 7 give the same bytes", rc1 == 0 and rc7 == 0 and one == seven and len(one) > 100000)
check("threads: the same messages", err1 == err7 and "left out" in err1, err1)
check("catalogue: the failing sets named once each on standard error, status 0",
      rc1 == 0 and err1.count("IRIDIUM 6 [-] (24794) is left out") == 1
      and "OSNSAT" in err1 and err1.count("\n") == 4, err1)
check("catalogue: one warning for the sets older than 14 days at the window's start",
      err1.count("4 of 979 element sets are older than 14 days at the window's start (the oldest 28.7 days); "
                 "run zorp90 update") == 1, err1)

# --max-age leaves the old sets out and counts them; the default elements are
# the update's catalogue when the data folder holds one.
with tempfile.TemporaryDirectory() as tmp:
    for f in ("ZORP.TLE", "ZORPGRND.DAT"):
        shutil.copy(os.path.join(SAMPLE, f), tmp)
    shutil.copy(CATALOGUE, os.path.join(tmp, "catalogue.tle"))
    window = ["--from", "2018-01-21T00:00:00Z", "--hours", "6", "--format", "csv"]
    rc, out, err = run("passes", "-C", tmp, *MUNICH, *window, "--sat", "SWISSCUBE")
    check("the catalogue is the default --elements", rc == 0 and "SWISSCUBE" in out, (rc, err))
    rc, out, err = run("look", "-C", tmp, "--at", "48.15,11.58", "--time", "2018-01-21T00:00:00Z",
                       "--format", "csv", "--max-age", "2")
    rows = list(csv.reader(io.StringIO(out)))[1:]
    m = re.search(r"(\d+) of 979 element sets are older than 2 days", err)
    left = re.search(r"(\d+) element sets older than 2 days left out", err)
    check("--max-age: the old sets left out, the count on standard error",
          rc == 0 and m and left and m.group(1) == left.group(1) and len(rows) == 979 - int(m.group(1)), (rc, err))
    rc, out, err = run("look", "-C", tmp, "--at", "48.15,11.58", "--time", "2018-01-21T00:00:00Z",
                       "--format", "csv", "--max-age", "0")
    check("--max-age 0 is a bad value", rc == 2 and "--max-age must be above 0" in err, (rc, err))

with tempfile.TemporaryDirectory() as tmp:
    # Station names without commas: the join sorts on the comma-separated fields.
    stations = os.path.join(tmp, "stations.csv")
    with open(stations, "w") as f:
        f.write("name,latitude,longitude,altitude_m\nMUC,48.15,11.58,520\nSAO,-23.55,-46.63,760\n"
                "POLE,89.9,0,2800\n")
    # The join must give the single run's bytes for a stations file and for --at
    # (whose station is named without commas: "52.0N 4.4E 0m").
    for observer in (["--stations", stations], ["--at", "52.0,4.4,0"]):
        tag = observer[0]
        shard_args = ["--elements", CATALOGUE, *observer, "--from", "2018-01-21T00:00:00Z",
                      "--hours", "4", "--format", "csv"]
        rc, single, err = run("passes", *shard_args)
        check("shard %s: the single run" % tag, rc == 0 and single.count("\n") > 50, err)
        names = []
        for k in (1, 2, 3):
            name = os.path.join(tmp, "shard%d.csv" % k)
            with open(name, "w") as f:
                p = subprocess.run([Z, "passes", *shard_args, "--shard", "%d/3" % k], stdout=f,
                                   stderr=subprocess.PIPE, text=True)
            check("shard %s %d/3: status 0" % (tag, k), p.returncode == 0, p.stderr)
            names.append(name)
        sizes = [os.path.getsize(n) for n in names]
        check("shard %s: each shard holds a part" % tag, all(s < len(single) for s in sizes) and min(sizes) > 200, sizes)
        # The join of the README: the header once, the rows sorted by aos_utc, station,
        # satellite, norad_id, the rows without an AOS last.
        join = ("{ head -n 1 %s; tail -q -n +2 %s | LC_ALL=C sort -t, -k4,4 -k1,1 -k2,2 -k3,3n "
                "| awk -F, '$4 == \"\" { last = last $0 \"\\n\"; next } { print } END { printf \"%%s\", last }'; }"
                % (names[0], " ".join(names)))
        joined = subprocess.run(["bash", "-c", join], capture_output=True, text=True).stdout
        check("shard %s: three shards joined give the single run's rows" % tag, joined == single,
              [l for l in zip(joined.splitlines(), single.splitlines()) if l[0] != l[1]][:2])
        # The README's recipe with GNU parallel, on this machine instead of ssh hosts.
        if shutil.which("parallel"):
            out_dir = os.path.join(tmp, "out" + tag)
            recipe = ("parallel --will-cite --results %s/shard{} %s passes %s --shard {}/3 ::: 1 2 3 && "
                      "{ head -n 1 %s/shard1; tail -q -n +2 %s/shard? | LC_ALL=C sort -t, -k4,4 -k1,1 -k2,2 -k3,3n "
                      "| awk -F, '$4 == \"\" { last = last $0 \"\\n\"; next } { print } END { printf \"%%s\", last }'; }"
                      % (out_dir, Z, " ".join("'%s'" % x for x in shard_args), out_dir, out_dir))
            p = subprocess.run(["bash", "-c", recipe], capture_output=True, text=True)
            check("shard %s: the README's GNU parallel recipe gives the single run's rows" % tag, p.stdout == single,
                  (p.returncode, p.stderr[-500:]))
        else:
            require.skip_part("GNU parallel is not installed (Debian package parallel): the README's recipe")
        want_names = {"MUC", "SAO", "POLE"} if tag == "--stations" else {"52.0N 4.4E 0m"}
        check("shard %s: the rows carry the stations' names" % tag,
              {r[0] for r in list(csv.reader(io.StringIO(single)))[1:]} == want_names)

# ---- look ----------------------------------------------------------------------------------
rc, out, err = run("look", "-C", SAMPLE, "--at", "48.15,11.58", "--time", "2018-01-21T00:47:40.25Z",
                   "--sat", "ISS", "--sat", "GOES 16", "--freq", "145.8", "--format", "csv")
rows = list(csv.reader(io.StringIO(out)))
check("look csv: header", rc == 0 and rows[0] == LOOK_COLUMNS, (rc, err, rows[:1]))
look = [dict(zip(LOOK_COLUMNS, r)) for r in rows[1:]]
check("look csv: one row a satellite", len(look) == 2)
want = {"azimuth": 4, "elevation": 4, "range_km": 6, "range_rate_km_s": 9, "doppler_hz": 1,
        "sub_latitude": 4, "sub_longitude": 4, "height_km": 6, "teme_x_km": 6, "teme_vx_km_s": 9}
faults = [(k, r[k]) for r in look for k, n in want.items() if decimals(r[k]) != n]
check("look csv: the decimals of each column", not faults, faults)
iss = look[0] if look and look[0]["satellite"].startswith("ISS") else None
if iss:
    check("look: milliseconds kept", iss["time_utc"] == "2018-01-21T00:47:40.250Z", iss["time_utc"])
    # The culmination over Munich at 00:47:40 (65.73 degrees, see the passes above).
    check("look: the ISS near its culmination", abs(float(iss["elevation"]) - 65.7) < 0.2
          and abs(float(iss["range_rate_km_s"])) < 0.1, iss)
    f = 145.8e6
    shift = -float(iss["range_rate_km_s"]) * f / 299792.458
    check("look: doppler is the shift of the downlink for the range rate",
          abs(float(iss["doppler_hz"]) - shift) < 0.2, (iss["doppler_hz"], shift))
    r = math.sqrt(sum(float(iss["teme_%s_km" % c]) ** 2 for c in "xyz"))
    check("look: teme radius and height agree", abs(r - 6378.137 - float(iss["height_km"])) < 25, r)
    check("look: sub-satellite longitude east, near the station",
          -180 <= float(iss["sub_longitude"]) <= 180 and abs(float(iss["sub_longitude"]) - 11.58) < 10, iss)
    check("look: status empty when fine", iss["status"] == "")
geo = look[1] if len(look) == 2 else None
check("look: a geostationary satellite at 75 W, below Munich's horizon, 42400 km away",
      geo and abs(float(geo["sub_longitude"]) + 75.2) < 0.5 and abs(float(geo["range_rate_km_s"])) < 0.001
      and -7 < float(geo["elevation"]) < -6 and abs(float(geo["height_km"]) - 35786) < 10, geo)

rc, out, err = run("look", "-C", SAMPLE, "--at", "48.15,11.58", "--time", "2018-01-21T00:47:40.25Z",
                   "--sat", "ISS", "--format", "json")
j = json.loads(out)
check("look json: doppler null without --freq, numbers as numbers",
      rc == 0 and j[0]["doppler_hz"] is None and isinstance(j[0]["elevation"], float)
      and list(j[0].keys()) == LOOK_COLUMNS and j[0]["status"] == "", j)

# A series: from, to, every step, both ends included; each time all stations and satellites.
rc, out, err = run("look", "-C", SAMPLE, "--at", "0,0", "--from", "2018-01-21T00:00:00Z", "--to",
                   "2018-01-21T00:01:00Z", "--step", "7.5", "--sat", "ISS", "--sat", "NOAA 19", "--format", "csv")
rows = list(csv.reader(io.StringIO(out)))[1:]
times = sorted({r[3] for r in rows})
check("look series: 9 times 7.5 s apart, two satellites each",
      rc == 0 and len(rows) == 18 and times[1] == "2018-01-21T00:00:07.500Z" and times[-1] == "2018-01-21T00:01:00.000Z",
      (rc, err, times))

# A set that has decayed: the row with empty numbers and the reason.
rc, out, err = run("look", "--elements", CATALOGUE, "--at", "48.15,11.58", "--time", "2018-01-28T00:00:00Z",
                   "--sat", "FLOCK 2E-2", "--sat", "24794", "--format", "csv")
rows = [dict(zip(LOOK_COLUMNS, r)) for r in list(csv.reader(io.StringIO(out)))[1:]]
check("look: failing models give rows with empty numbers and the reason, status 0",
      rc == 0 and len(rows) == 2 and all(r["azimuth"] == "" and r["teme_vz_km_s"] == "" for r in rows)
      and {r["status"] for r in rows} >= {"decayed"} and all(r["status"] for r in rows), rows)

# The classic model: the teme columns hold its own inertial position.
rc, out, err = run("look", "-C", SAMPLE, "--at", "48.15,11.58", "--time", "2018-01-21T00:47:40Z",
                   "--sat", "ISS", "--model", "classic", "--format", "json")
c = json.loads(out)[0] if rc == 0 else {}
check("look --model classic: near the SGP4 answer for a fresh set",
      iss and abs(c.get("elevation", 1e9) - float(iss["elevation"])) < 3, (rc, err, c))

# A station name with control characters (a unit separator and an escape
# among them): the text table shows each as "?" and keeps its columns.
with tempfile.TemporaryDirectory() as tmp:
    odd = os.path.join(tmp, "odd.csv")
    with open(odd, "w") as f:
        f.write('name,latitude,longitude,altitude_m\n"A\x1fB\x1b[2J",48.15,11.58,0\n')
    rc, out, err = run("look", "-C", SAMPLE, "--stations", odd, "--time", "2018-01-21T00:47:40Z", "--sat", "ISS")
    lines = out.splitlines()
    check("look text: control characters in a name show as '?', the columns kept",
          rc == 0 and len(lines) == 3 and lines[2].startswith("A?B?[2J  ") and "\x1b" not in out
          and lines[2].index("ISS") == lines[0].index("satellite") and lines[2].endswith("  -"), (rc, err, lines))
# ---- statuses and messages -----------------------------------------------------------------
with tempfile.TemporaryDirectory() as tmp:
    bad_stations = os.path.join(tmp, "st.csv")
    with open(bad_stations, "w") as f:
        f.write("name,latitude,longitude,altitude_m\nA,1,2,3\nB,91,0,0\n")
    bad_header = os.path.join(tmp, "hd.csv")
    with open(bad_header, "w") as f:
        f.write("name,lat,lon,alt\nA,1,2,3\n")
    broken_tle = os.path.join(tmp, "broken.tle")
    with open(broken_tle, "w") as f:
        f.write("ISS\n1 25544U 98067A   18020.50000000  .00002182  00000-0  40768-4 0  9990\n")
    base = ["-C", SAMPLE, "--at", "0,0", "--from", "2018-01-21T00:00:00Z"]
    cases = [
        # (arguments, status, a text the message holds)
        (["passes", *base, "--to", "2018-01-20T00:00:00Z"], 2, "--to lies before --from"),
        (["passes", *base, "--bogus"], 2, "--bogus"),
        (["passes", *base, "--bogus"], 2, "see zorp90 passes --help"),
        (["look", *base, "--bogus"], 2, "see zorp90 look --help"),
        (["passes", *base, "--threads=0"], 2, "see zorp90 passes --help"),
        (["passes", *base, "extra.tle"], 2, "extra.tle"),  # no positional arguments
        (["passes", *base, "--elements", SAMPLE + "/ZORP.TLE", SAMPLE + "/ZORP.TLE"], 2, "ZORP.TLE"),  # one a flag
        (["-C", SAMPLE, "passes", "--at", "0,0"], 2, "comes first"),
        (["passes", *base, "look"], 2, "look"),
        (["passes", *base, "--sat", "FOX"], 2, "FOX-1"),  # ambiguous: lists the candidates
        (["passes", *base, "--sat", "NOSUCH"], 2, "no such satellite"),
        (["passes", *base, "--elements", os.path.join(tmp, "missing.tle")], 1, "missing.tle"),
        (["passes", *base, "--elements", broken_tle], 1, "broken.tle"),
        (["passes", "-C", SAMPLE, "--from", "2018-13-01T00:00:00Z"], 2, "--from"),
        (["passes", "-C", SAMPLE, "--at", "95,0"], 2, "--at"),
        (["passes", "-C", SAMPLE, "--at", "1,2,3,4"], 2, "--at"),
        (["passes", *base, "--shard", "4/3"], 2, "--shard"),
        (["passes", *base, "--shard", "0/3"], 2, "--shard"),
        (["passes", *base, "--threads", "0"], 2, "--threads"),
        (["passes", *base, "--min-elevation", "x"], 2, "--min-elevation"),
        (["passes", *base, "--format", "xml"], 2, "--format"),
        (["passes", *base, "--model", "sgp8"], 2, "--model"),
        (["passes", "-C", SAMPLE, "--stations", bad_stations], 1, "st.csv:3"),
        (["passes", "-C", SAMPLE, "--stations", bad_header], 1, "hd.csv:1"),
        (["passes", "-C", SAMPLE, "--stations", os.path.join(tmp, "none.csv")], 1, "none.csv"),
        (["look", *base, "--step", "0"], 2, "--step"),
        (["look", "-C", SAMPLE, "--at", "0,0", "--time", "yesterday"], 2, "--time"),
        (["look", "-C", SAMPLE, "--at", "0,0", "--freq"], 2, "--freq"),
    ]
    for args, status, text in cases:
        rc, out, err = run(*args)
        check("status %d and message for %s" % (status, " ".join(args[1:])[-60:]),
              rc == status and text in err and out == "", (rc, err, out[:200]))

# Values that start with "-" are values; the south-west station is read as given.
rc, out, err = run("passes", "-C", SAMPLE, "--at", "-23.55,-46.63,760", "--sat", "ISS",
                   "--from", "2018-01-21T00:00:00Z", "--hours", "24", "--format", "csv")
rows = list(csv.reader(io.StringIO(out)))[1:]
check("--at with a negative latitude is a value, the station named without commas",
      rc == 0 and rows and rows[0][0] == "23.55S 46.63W 760m", err)
# --opt=value is --opt value.
spaced = run("passes", "-C", SAMPLE, "--at", "52.0,4.4", "--sat", "ISS", "--sat", "AO-85",
             "--from", "2018-01-21T00:00:00Z", "--days", "1", "--format", "csv")
joined = run("passes", "-C" + SAMPLE, "--at=52.0,4.4", "--sat=ISS", "--sat=AO-85",
             "--from=2018-01-21T00:00:00Z", "--days=1", "--format=csv")
check("--opt=value gives the rows of --opt value",
      spaced[0] == 0 and joined == spaced and len(spaced[1].splitlines()) > 3, (joined[0], joined[2]))
# Output that cannot be written is a failure, not a success.
with open("/dev/full", "w") as full:
    p = subprocess.run([Z, "passes", "-C", SAMPLE, *MUNICH, *WINDOW], stdout=full, stderr=subprocess.PIPE, text=True)
check("output to a full disk: status 1 with a message", p.returncode == 1 and "cannot be written" in p.stderr, p.stderr)
# No pass in the window is still a result.
rc, out, err = run("passes", "-C", SAMPLE, "--at", "48.15,11.58", "--sat", "GOES 16",
                   "--from", "2018-01-21T00:00:00Z", "--format", "json")
check("no pass: status 0 and an empty array", rc == 0 and json.loads(out) == [], (rc, out, err))

require.finish(failed)
