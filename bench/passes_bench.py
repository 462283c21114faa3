"""Whole-process timings of `zorp90 passes` on the 979-set catalogue of January
2018, and the same work done by skyfield's find_events for comparison.

    python3 bench/passes_bench.py [build/zorp90] [--runs N] [--sample K]
                                  [--base OLD_ZORP90] [--big DAYS] [--skip-skyfield]

- catalogue, one station, 7 days from 2018-01-21T00:00:00Z, minimum elevation 0,
  SGP4, all cores (the fastest of N runs);
- the same with --threads 1 writing CSV, against skyfield's find_events for a
  sample of K satellites spread over the catalogue (its time a satellite, times
  979), in the same run; the ratio is printed;
- 300 stations on a latitude/longitude grid, 7 days, output to /dev/null,
  all cores; also the peak resident memory of that run, and of the same run
  for 1 day (rows are written a day at a time: the two should be close).

- with --base, the table of the network cases side by side with another
  build (the commit a change starts from) in the same run: 1 station --threads 1,
  300 stations x 979 sets x 7 days, `look` of the catalogue's hour at 10 s (CSV
  and JSON); with --big DAYS also 300 stations x 29,370 sets (the catalogue
  replicated by bench/make_catalogue.py) over DAYS days, with peak memory and
  CPU time / wall time.

Run it on a quiet machine: the figures are wall-clock times.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)
CATALOGUE = os.path.join(SRC, "tests", "formats", "fixtures", "catalogue-2018.tle")
STATION = (48.15, 11.58, 520.0)
FROM = "2018-01-21T00:00:00Z"

ap = argparse.ArgumentParser()
ap.add_argument("zorp90", nargs="?", default=os.path.join(SRC, "build", "zorp90"))
ap.add_argument("--runs", type=int, default=5)
ap.add_argument("--sample", type=int, default=20)
ap.add_argument("--base", help="another zorp90 to measure side by side")
ap.add_argument("--big", type=float, default=0, help="days of the 29,370-set case (0: left out)")
ap.add_argument("--skip-skyfield", action="store_true")
a = ap.parse_args()


def timed(args, stdout=subprocess.DEVNULL):
    best = None
    for _ in range(a.runs):
        t = time.perf_counter()
        subprocess.run(args, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
        d = time.perf_counter() - t
        best = d if best is None else min(best, d)
    return best


at = "%g,%g,%g" % STATION
base = [a.zorp90, "passes", "--elements", CATALOGUE, "--at", at, "--from", FROM, "--days", "7"]
cores = os.cpu_count()
all_cores = timed(base + ["--format", "csv"])
print("catalogue (979 sets), 1 station, 7 days, %d cores:            %.3f s" % (cores, all_cores))
with tempfile.TemporaryFile() as out:
    one = timed(base + ["--format", "csv", "--threads", "1"], stdout=out)
print("the same with --threads 1, CSV to a file:                   %.3f s" % one)



def measured(args):
    """Wall time, CPU time / wall time and peak memory (MiB) of one run, output to /dev/null."""
    t = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M %U %S"] + args, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    wall = time.perf_counter() - t
    kb, user, sys_ = p.stderr.strip().splitlines()[-1].split()
    return wall, (float(user) + float(sys_)) / wall, int(kb) / 1024


def grid_file():
    f = tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False)
    f.write("name,latitude,longitude,altitude_m\n")
    n = 0
    for lat in range(-75, 76, 10):
        for lon in range(-171, 180, 19):
            if n < 300:
                f.write("G%03d,%d,%d,0\n" % (n, lat, lon))
                n += 1
    f.close()
    return f.name


if a.base:
    grid = grid_file()
    cases = [
        ("passes, 1 station, 979 sets, 7 days, --threads 1",
         ["passes", "--elements", CATALOGUE, "--at", at, "--from", FROM, "--days", "7", "--format", "csv",
          "--threads", "1"]),
        ("passes, 300 stations, 979 sets, 7 days",
         ["passes", "--elements", CATALOGUE, "--stations", grid, "--from", FROM, "--days", "7", "--format", "csv"]),
        ("look, 979 sets, 1 hour at 10 s, CSV",
         ["look", "--elements", CATALOGUE, "--at", at, "--from", FROM, "--hours", "1", "--step", "10",
          "--format", "csv"]),
        ("look, 979 sets, 1 hour at 10 s, JSON",
         ["look", "--elements", CATALOGUE, "--at", at, "--from", FROM, "--hours", "1", "--step", "10",
          "--format", "json"]),
    ]
    big = None
    if a.big:
        big = tempfile.NamedTemporaryFile("w", suffix=".tle", delete=False)
        subprocess.run([sys.executable, os.path.join(HERE, "make_catalogue.py")], stdout=big, check=True)
        big.close()
        cases.append(("passes, 300 stations, 29,370 sets, %g day%s" % (a.big, "s" if a.big != 1 else ""),
                      ["passes", "--elements", big.name, "--stations", grid, "--from", FROM, "--days", str(a.big),
                       "--format", "csv"]))
    print("%-52s %28s %28s" % ("case (%d cores)" % cores, "base: s, cpu/wall, MiB", "this: s, cpu/wall, MiB"))
    try:
        for name, args in cases:
            runs = 1 if "29,370" in name else a.runs
            row = []
            for z in (a.base, a.zorp90):
                best = min((measured([z] + args) for _ in range(runs)), key=lambda m: m[0])
                row.append("%8.2f %6.1f %8.0f" % best)
            print("%-52s %28s %28s" % (name, row[0], row[1]), flush=True)
    finally:
        os.unlink(grid)
        if big:
            os.unlink(big.name)
if a.skip_skyfield:
    sys.exit(0)

# skyfield on a sample spread over the catalogue.
from skyfield.api import EarthSatellite, load, wgs84  # noqa: E402

lines = [l.rstrip("\r\n") for l in open(CATALOGUE, encoding="ascii")]
sets = [(lines[i].strip(), lines[i + 1], lines[i + 2]) for i in range(0, len(lines) - 2, 3)]
ts = load.timescale(builtin=True)
t0, t1 = ts.utc(2018, 1, 21), ts.utc(2018, 1, 28)
topos = wgs84.latlon(*STATION[:2], elevation_m=STATION[2])
sample = sets[:: max(1, len(sets) // a.sample)][: a.sample]
start = time.perf_counter()
events = 0
for name, l1, l2 in sample:
    sat = EarthSatellite(l1, l2, name, ts)
    try:
        t, e = sat.find_events(topos, t0, t1, altitude_degrees=0.0)
        events += len(e)
    except Exception:  # a set whose model fails: skyfield raises, zorp90 leaves it out
        pass
sky = time.perf_counter() - start
sky_all = sky / len(sample) * len(sets)
print("skyfield find_events, %d of the sets:                        %.3f s (%d events)" % (len(sample), sky, events))
print("skyfield for all %d sets (the sample's time a set x %d):   %.1f s" % (len(sets), len(sets), sky_all))
print("ratio skyfield / zorp90 --threads 1:                         %.0f x" % (sky_all / one))
# The same sample in zorp90, chosen by catalogue number.
numbers = sum((["--sat", l1[2:7].strip()] for _, l1, _ in sample), [])
sample_one = timed(base + ["--format", "csv", "--threads", "1"] + numbers)
print("zorp90 --threads 1 for the same %d sets, whole process:      %.3f s (ratio %.0f x)" % (len(sample), sample_one, sky / sample_one))

with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
    f.write("name,latitude,longitude,altitude_m\n")
    n = 0
    for lat in range(-75, 76, 10):        # 16 latitudes
        for lon in range(-171, 180, 19):  # 19 longitudes
            if n < 300:
                f.write("G%03d,%d,%d,0\n" % (n, lat, lon))
                n += 1
    grid = f.name
try:
    for days in (7, 1):
        t = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", a.zorp90, "passes", "--elements", CATALOGUE, "--stations", grid,
                            "--from", FROM, "--days", str(days), "--format", "csv"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
        d = time.perf_counter() - t
        peak = p.stderr.strip().splitlines()[-1]
        print("network: %d stations, %d day%s, CSV to /dev/null, %d cores:   %.2f s, peak memory %.0f MiB"
              % (n, days, "s" if days > 1 else "", cores, d, int(peak) / 1024))
finally:
    os.unlink(grid)
