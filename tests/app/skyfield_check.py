"""`zorp90 passes` against skyfield's find_events (Debian's python3-skyfield):
the same passes over a day, rises, culminations and sets within 2 s.

Skyfield reports only the events inside its window, so the comparison keeps
the events more than a minute inside it. Its rises and sets are found to
about 1.5 s (its own altitude at a reported rise is up to 0.08 degrees), so
each is refined on skyfield's own altitude curve by bisection first, and
each culmination by a golden-section search; a pass whose culmination is within
0.05 degrees of the horizon may differ between the two (skyfield's search
steps over such brief dips), so those are left out of the "same passes" count.

Run as: python3 skyfield_check.py ZORP90 SOURCE_DIR
"""
import json
import os
import subprocess
import sys

Z, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402

require.module("skyfield.api", "python3-skyfield")
from skyfield.api import EarthSatellite, load, wgs84  # noqa: E402
failed = False


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:1200]))
    if not ok:
        failed = True


def read_sets(path):
    lines = [l.rstrip("\r\n") for l in open(path, encoding="ascii")]
    sets = {}
    for i in range(0, len(lines) - 2, 3):
        if lines[i + 1].startswith("1 ") and lines[i + 2].startswith("2 "):
            sets[lines[i].strip()] = (lines[i + 1], lines[i + 2])
    return sets


ts = load.timescale(builtin=True)
SETS = read_sets(os.path.join(SRC, "sample", "ZORP.TLE"))
NAMES = ["ISS (ZARYA)", "NOAA 19", "OSCAR 7 (AO-7)", "FOX-1B (AO-91)", "HST", "MOLNIYA 2-14", "SAUDISAT 1C (SO-50)"]
STATIONS = [("munich", 48.15, 11.58, 520.0), ("sao paulo", -23.55, -46.63, 760.0), ("svalbard", 78.2, 15.6, 0.0)]
FROM, HOURS = "2018-01-21T00:00:00Z", 24
t0 = ts.utc(2018, 1, 21, 0, 0, 0)
t1 = ts.utc(2018, 1, 21, HOURS, 0, 0)


def sec(t_utc):
    # seconds after FROM of an ISO time of zorp90
    import datetime
    d = datetime.datetime.strptime(t_utc, "%Y-%m-%dT%H:%M:%SZ")
    return (d - datetime.datetime(2018, 1, 21)).total_seconds()


def sky_sec(t):
    return (t.tt - t0.tt) * 86400.0


def refine(sat, topos, t, event):
    """The event's time on skyfield's altitude curve, in seconds after FROM:
    the curve sampled every 0.5 s around skyfield's time (one vectorised
    call), a crossing interpolated between its samples, a culmination as the
    vertex of the parabola through the highest sample and its neighbours (the
    curve is smooth enough that either is good to well under 0.1 s)."""
    s = sky_sec(t)
    half = 20.0 if event == 1 else 5.0
    step = 0.5
    offsets = [k * step for k in range(int(-half / step), int(half / step) + 1)]
    times = ts.tt_jd([t0.tt + (s + o) / 86400.0 for o in offsets])
    alt = (sat - topos).at(times).altaz()[0].degrees
    if event == 1:
        i = max(range(1, len(alt) - 1), key=lambda k: alt[k])
        den = alt[i - 1] - 2 * alt[i] + alt[i + 1]
        shift = 0.5 * (alt[i - 1] - alt[i + 1]) / den if den < 0 else 0.0
        return s + offsets[i] + shift * step
    rising = event == 0
    for k in range(1, len(alt)):
        if (alt[k - 1] < 0 <= alt[k]) if rising else (alt[k - 1] >= 0 > alt[k]):
            return s + offsets[k - 1] + step * alt[k - 1] / (alt[k - 1] - alt[k])
    return s  # no crossing bracketed: keep skyfield's own time


compared = 0
worst = {"aos_utc": 0.0, "max_utc": 0.0, "los_utc": 0.0}
for station, lat, lon, alt in STATIONS:
    where = "%g,%g,%g" % (lat, lon, alt)
    args = [Z, "passes", "--elements", os.path.join(SRC, "sample", "ZORP.TLE"), "--at", where, "--from", FROM,
            "--hours", str(HOURS), "--format", "json"]
    for n in NAMES:
        args += ["--sat", n]
    p = subprocess.run(args, capture_output=True, text=True)
    check("zorp90 passes from %s: status 0" % station, p.returncode == 0, p.stderr)
    ours = json.loads(p.stdout) if p.returncode == 0 else []
    topos = wgs84.latlon(lat, lon, elevation_m=alt)
    for name in NAMES:
        l1, l2 = SETS[name]
        sat = EarthSatellite(l1, l2, name, ts)
        times, events = sat.find_events(topos, t0, t1, altitude_degrees=0.0)
        mine = [o for o in ours if o["satellite"] == name and o["aos_utc"]]
        sky_max = [refine(sat, topos, t, e) for t, e in zip(times, events) if e == 1]
        # Skyfield's events, grouped: each rise, each culmination, each set.
        problems = []
        for t, e in zip(times, events):
            s = sky_sec(t)
            if s < 60 or s > HOURS * 3600 - 60:
                continue
            s = refine(sat, topos, t, e) if e != 1 else min(sky_max, key=lambda x: abs(x - s))
            alt_deg = (sat - topos).at(t).altaz()[0].degrees if e == 1 else None
            if e == 1 and alt_deg < 0.05:
                continue
            key = ["aos_utc", "max_utc", "los_utc"][e]
            best = min((abs(sec(o[key]) - s) for o in mine), default=1e9)
            compared += 1
            worst[key] = max(worst[key], best if best < 1e8 else 0)
            if best > 2.0:
                problems.append((["rise", "culmination", "set"][e], t.utc_iso(), best))
        # And no pass of ours that skyfield has not got.
        for o in mine:
            s = sec(o["max_utc"])
            if 60 < s < HOURS * 3600 - 60 and o["max_elevation"] >= 0.05:
                if min((abs(x - s) for x in sky_max), default=1e9) > 2.0:
                    problems.append(("a culmination skyfield has not got", o["max_utc"], o["max_elevation"]))
        check("%s from %s: %d passes, events within 2 s of skyfield's" % (name, station, len(mine)),
              not problems, problems)

check("events compared", compared > 150, compared)
print("largest differences from skyfield (s, after rounding to the second): rise %.2f, culmination %.2f, set %.2f"
      % (worst["aos_utc"], worst["max_utc"], worst["los_utc"]))
sys.exit(1 if failed else 0)
