"""Horizon masks as a user gives them: a mask file named by the stations
CSV's fifth column (from the CSV's folder) or by --mask, the passes above it,
look's above_mask column against the mask interpolated here, and the faults
of mask files and their paths.

Run as: python3 mask_check.py ZORP90 SOURCE_DIR
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

Z, SRC = sys.argv[1], sys.argv[2]
SAMPLE = os.path.join(SRC, "sample")
failed = False


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:800]))
    if not ok:
        failed = True


def run(*args, cwd=None):
    p = subprocess.run([Z, *args], capture_output=True, text=True, cwd=cwd)
    return p.returncode, p.stdout, p.stderr


def mask_at(points, az):
    """The mask's elevation at an azimuth, linear between its points around the circle."""
    pts = sorted(points)
    az %= 360
    for (a0, e0), (a1, e1) in zip(pts, pts[1:] + [(pts[0][0] + 360, pts[0][1])]):
        if a0 <= az < a1 or a0 <= az + 360 < a1:
            x = az if a0 <= az < a1 else az + 360
            return e0 + (e1 - e0) * (x - a0) / (a1 - a0)
    return pts[-1][1] + (pts[0][1] - pts[-1][1]) * (az - pts[-1][0] + (360 if az < pts[-1][0] else 0)) / (pts[0][0] + 360 - pts[-1][0])


WINDOW = ["--from", "2018-01-21T00:00:00Z", "--hours", "24", "--format", "csv"]
WALL = [(0, 0), (90, 0), (100, 30), (260, 30), (270, 0)]

with tempfile.TemporaryDirectory() as tmp:
    os.mkdir(os.path.join(tmp, "masks"))
    with open(os.path.join(tmp, "masks", "wall.txt"), "w") as f:
        f.write("# a wall to the south\n" + "".join("%g %g\n" % p for p in WALL))
    with open(os.path.join(tmp, "masks", "flat.txt"), "w") as f:
        f.write("0 10\n")
    stations = os.path.join(tmp, "stations.csv")
    with open(stations, "w") as f:
        f.write("name,latitude,longitude,altitude_m,mask\n"
                "OPEN,48.15,11.58,520,\nWALL,48.15,11.58,520,masks/wall.txt\nFLAT,48.15,11.58,520,masks/flat.txt\n")
    # From another folder: the masks' paths are taken from the CSV's folder.
    rc, out, err = run("passes", "-C", SAMPLE, "--stations", stations, *WINDOW, cwd="/")
    check("stations CSV with masks: status 0", rc == 0, err)
    rows = [r for r in csv.DictReader(io.StringIO(out))]
    by = {n: [r for r in rows if r["station"] == n] for n in ("OPEN", "WALL", "FLAT")}
    check("a mask leaves fewer or shorter passes", 0 < len(by["FLAT"]) < len(by["OPEN"]), [len(v) for v in by.values()])
    # A flat mask at 10 degrees is --min-elevation 10.
    rc, flat, err = run("passes", "-C", SAMPLE, "--at", "48.15,11.58,520", "--min-elevation", "10", *WINDOW)
    strip = lambda rs: [tuple(r.values())[1:] for r in rs]
    check("a flat mask of 10 degrees gives the passes of --min-elevation 10",
          strip(by["FLAT"]) == strip(csv.DictReader(io.StringIO(flat))), err)
    # --mask for --at gives the rows of the CSV's station with that mask.
    rc, at, err = run("passes", "-C", SAMPLE, "--at", "48.15,11.58,520", "--mask",
                      os.path.join(tmp, "masks", "wall.txt"), *WINDOW)
    check("--mask with --at: the passes of the CSV's station with the same mask",
          rc == 0 and strip(csv.DictReader(io.StringIO(at))) == strip(by["WALL"]) and by["WALL"], err)
    # Behind the wall the passes begin and end at its edge: an AOS or LOS
    # azimuth between 100 and 260 is one where the satellite stood above 30
    # degrees, so none of them lies there unless it culminates above 30.
    inside = [r for r in by["WALL"] for k in ("aos_azimuth", "los_azimuth")
              if r[k] and 100 < float(r[k]) < 260 and float(r["max_elevation"]) < 30]
    check("no pass rises or sets behind the wall below its top", not inside, inside[:3])
    walled_open = [r for r in by["OPEN"] if 100 < float(r["max_azimuth"]) < 260 and float(r["max_elevation"]) < 25
                   and all(r[k] and 100 < float(r[k]) < 260 for k in ("aos_azimuth", "los_azimuth"))]
    check("a pass wholly behind the wall is gone", walled_open and not any(
        w["satellite"] == o["satellite"] and abs(int(w["aos_utc"][11:13]) - int(o["aos_utc"][11:13])) <= 1
        for o in walled_open for w in by["WALL"] if float(w["max_elevation"]) < 25), walled_open[:2])

    # look: above_mask is the elevation against the mask at the azimuth.
    rc, out, err = run("look", "-C", SAMPLE, "--stations", stations, "--from", "2018-01-21T00:00:00Z",
                       "--hours", "2", "--step", "60", "--format", "csv")
    look = list(csv.DictReader(io.StringIO(out)))
    faults = []
    seen = set()
    for r in look:
        if r["status"]:
            check_empty = r["above_mask"] == ""
            if not check_empty:
                faults.append(r)
            continue
        el, az = float(r["elevation"]), float(r["azimuth"])
        limit = {"OPEN": 0.0, "FLAT": 10.0, "WALL": mask_at(WALL, az)}[r["station"]]
        if abs(el - limit) < 1e-3:
            continue  # at the rounding of the printed angles
        want = "true" if el >= limit else "false"
        seen.add((r["station"], want))
        if r["above_mask"] != want:
            faults.append(r)
    check("look: above_mask as the mask says, for every row", rc == 0 and not faults and len(look) > 1000,
          (rc, err, faults[:2]))
    check("look: rows above and below each mask", {("WALL", "true"), ("WALL", "false"), ("FLAT", "true"),
                                                   ("FLAT", "false")} <= seen, seen)
    rc, out, err = run("look", "-C", SAMPLE, "--stations", stations, "--time", "2018-01-21T00:00:00Z",
                       "--format", "json")
    j = json.loads(out) if rc == 0 else []
    check("look json: above_mask true or false", j and all(isinstance(r["above_mask"], bool) for r in j), out[:300])

    # Faults: each names the file and line, status 1 (2 for a bad option).
    os.mkfifo(os.path.join(tmp, "masks", "fifo"))
    with open(os.path.join(tmp, "masks", "bad.txt"), "w") as f:
        f.write("0 5\n90 95\n")
    cases = [("masks/none.txt", "File not found: " + os.path.join(tmp, "masks", "none.txt")),
             ("masks", "Is a directory"),
             ("masks/fifo", "not a regular file"),
             ("/dev/zero", "not a regular file"),
             ("masks/bad.txt", "bad.txt:2: an elevation must lie between -90 and 90")]
    for mask, message in cases:
        bad = os.path.join(tmp, "bad.csv")
        with open(bad, "w") as f:
            f.write("name,latitude,longitude,altitude_m,mask\nA,48,11,0,\nB,48,11,0,%s\n" % mask)
        rc, out, err = run("passes", "-C", SAMPLE, "--stations", bad, *WINDOW)
        check("mask %s: status 1, the CSV's line and the reason" % mask,
              rc == 1 and "bad.csv:3: mask: " in err and message in err and out == "", (rc, err))
    rc, out, err = run("passes", "-C", SAMPLE, "--at", "48,11", "--mask", os.path.join(tmp, "masks", "fifo"), *WINDOW)
    check("--mask FIFO: status 1, not waiting on it", rc == 1 and "not a regular file" in err, (rc, err))
    rc, out, err = run("passes", "-C", SAMPLE, "--stations", stations, "--mask",
                       os.path.join(tmp, "masks", "wall.txt"), *WINDOW)
    check("--mask with --stations: status 2", rc == 2 and "--mask" in err, (rc, err))
    with open(os.path.join(tmp, "six.csv"), "w") as f:
        f.write("name,latitude,longitude,altitude_m,mask\nA,48,11,0\n")
    rc, out, err = run("passes", "-C", SAMPLE, "--stations", os.path.join(tmp, "six.csv"), *WINDOW)
    check("a row without its mask field: status 1", rc == 1 and "six.csv:2" in err, (rc, err))

sys.exit(1 if failed else 0)
