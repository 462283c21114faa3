"""Real-time tracking with the rotator and radio in 2060: a clock past the
two-digit years (2057 on), elements of December 2056 (the last year a
two-digit epoch names), --model sgp4, hamlib's real dummy daemons on
127.0.0.1. What the rotator is told, the radio's frequency and the table
view's row must all be `zorp90 look` at the readings' moments in 2060, the
rise the one `zorp90 passes` finds; a century back would give other
angles (or none).

Run as: python3 link_2060_check.py ZORP90 SOURCE_DIR; skipped (77, or a
failure under ZORP_REQUIRE_ALL=1) when the daemons are missing.
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

Z, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402

require.program("rotctld", "libhamlib-utils")
require.program("rigctld", "libhamlib-utils")

from link_daemons import Daemon  # noqa: E402

failed = False
C = 299792.458


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:1500]))
    if not ok:
        failed = True


def with_checksum(line):
    s = sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line[:68])
    return line[:68] + str(s % 10)


def look(d, start, end):
    p = subprocess.run([Z, "look", "-C", d, "--sat", "NOAA 19", "--from", start, "--to", end, "--step", "1",
                        "--format", "csv"], capture_output=True, text=True, check=True)
    return {r["time_utc"][11:19]: r for r in csv.DictReader(io.StringIO(p.stdout))}


def session(d, keys, clock, *args):
    kf = os.path.join(d, "..", "keys")
    open(kf, "w").write(keys)
    screen = os.path.join(d, "..", "screen")
    p = subprocess.run([Z, "-C", d, "--keys", kf, "--screen", screen, "--clock", clock, "--clock-step", "1",
                        "--model", "sgp4", *args], capture_output=True, text=True, timeout=180)
    return p.returncode, p.stderr, open(screen).read().split("\n")


tmp = tempfile.mkdtemp()
try:
    d = os.path.join(tmp, "data")
    os.makedirs(d)
    for f in ("ZORPGRND.DAT", "ZORPCGA.MAP"):
        shutil.copy(os.path.join(SRC, "sample", f), d)
    # NOAA 19's set of 20 January 2018 with its epoch moved to 19 December 2056.
    open(os.path.join(d, "ZORP.TLE"), "w").write(
        "NOAA 19\n" + with_checksum("1 33591U 09005A   56354.91958580  .00000107  00000-0  83477-4 0  999") + "\n"
        + with_checksum("2 33591  99.1238 356.1693 0014450  24.0615 336.1228 14.12247534461122") + "\n")
    p = subprocess.run([Z, "passes", "-C", d, "--sat", "NOAA 19", "--from", "2060-01-21T08:00:00Z", "--hours", "2",
                        "--format", "csv"], capture_output=True, text=True, check=True)
    pas = list(csv.DictReader(io.StringIO(p.stdout)))
    # Over Munich from 08:25:30 to 08:40:57, culminating at 57 degrees.
    check("the pass of the test", pas and pas[0]["aos_utc"].startswith("2060-01-21T08:25"), pas[:1])
    values = look(d, "2060-01-21T08:23:00Z", "2060-01-21T08:43:00Z")
    rise_az = float(pas[0]["aos_azimuth"])

    rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
    try:
        # Readings at 08:23:01 .. 08:43:00.
        rc, err, screen = session(d, "R<Idle 1200>", "01-21-2060 08:23:00", "--rotator", "127.0.0.1:%d" % rot.port,
                                  "--track", "NOAA 19")
        check("status 0, connected", rc == 0 and "rotator 127.0.0.1:%d: connected" % rot.port in err, (rc, err))
        check("the screen's clock reads 2060", "on 01-21-2060 at 08:43:00 UTC" in screen[1], screen[1])
        cmds = rot.positions()

        # Azimuths on any turn: without --rotator-limits the dummy's own
        # range, -180:450, is used.
        def az_apart(a, b):
            return abs((a - b + 180) % 360 - 180)
        check("before the rise the rotator waits at the rise's azimuth",
              cmds and az_apart(cmds[0][0], rise_az) <= 0.00505 and cmds[0][1] == 0, cmds[:2])
        in_pass = cmds[1:-1]

        def reading_of(cmd):
            for t, r in values.items():
                if az_apart(cmd[0], float(r["azimuth"])) <= 0.00505 and abs(cmd[1] - max(float(r["elevation"]), 0)) <= 0.00505:
                    return t
            return None
        times = [reading_of(c) for c in in_pass]
        check("the pass is followed, every command the look angles at a reading in 2060",
              len(in_pass) > 10 and all(times), [(c, t) for c, t in zip(in_pass, times) if not t][:3])
        check("in time order", all(times) and times == sorted(times) and len(set(times)) == len(times))
        # The table view's row of the satellite at the last reading (08:43:00).
        last = values["08:43:00"]
        row = screen[6].split()
        check("the table view shows the look angles and range of 2060",
              row[:2] == ["NOAA", "19"] and int(row[2]) == round(float(last["azimuth"]))
              and int(row[3]) == round(float(last["elevation"])) and int(row[4]) == round(float(last["range_km"])),
              (screen[6], last["azimuth"], last["elevation"], last["range_km"]))
    finally:
        rot.stop()

    # The radio: readings 08:32:01 .. 08:33:00, the Doppler shift of the last.
    rig = Daemon("rigctld", os.path.join(tmp, "rig.log"))
    try:
        rc, err, screen = session(d, "R<Idle 60>", "01-21-2060 08:32:00", "--radio", "127.0.0.1:%d" % rig.port,
                                  "--track", "NOAA 19", "--downlink", "137.100")
        rr = float(values["08:33:00"]["range_rate_km_s"])
        f = rig.ask("f")
        want = round(137.1e6 * (1 - rr / C))
        check("the radio holds the downlink shifted by the range rate of 2060",
              rc == 0 and f and abs(int(f[0]) - want) <= 1, (rc, err, f, want))
    finally:
        rig.stop()
finally:
    shutil.rmtree(tmp, ignore_errors=True)

require.finish(failed)
