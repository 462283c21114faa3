"""Real-time tracking driving hamlib's real dummy daemons (rotctld -m 1,
rigctld -m 1 on 127.0.0.1, free ports) in scripted runs with --clock and
--clock-step 1: what the daemons were told is compared with the model.

The rotator's commands come from rotctld's -vvvv log (the dummy slews a few
degrees a second, too slowly to wait for); the radio's frequencies are read
back with f and i. The model's values at each reading come from
`zorp90 look` for the same station and times (with --model sgp4 both use
SGP4 on the WGS-84 station), the rises from `zorp90 passes`.

Run as: python3 link_session_check.py ZORP90 SOURCE_DIR
"""
import csv
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

Z, SRC = sys.argv[1], sys.argv[2]
failed = False
C = 299792.458


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:1500]))
    if not ok:
        failed = True


sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402

require.program("rotctld", "libhamlib-utils")
require.program("rigctld", "libhamlib-utils")


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from link_daemons import Daemon, free_port  # noqa: E402


def data_folder(tmp, only_iss):
    d = os.path.join(tmp, "data")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    for f in ("ZORPGRND.DAT", "ZORPCGA.MAP"):
        shutil.copy(os.path.join(SRC, "sample", f), d)
    lines = open(os.path.join(SRC, "sample", "ZORP.TLE")).read().splitlines()
    if only_iss:
        lines = lines[0:3]
    open(os.path.join(d, "ZORP.TLE"), "w").write("\n".join(lines) + "\n")
    return d


def session(d, keys, clock, *args, timeout=120):
    kf = os.path.join(d, "..", "keys")
    open(kf, "w").write(keys)
    screen = os.path.join(d, "..", "screen")
    p = subprocess.run([Z, "-C", d, "--keys", kf, "--screen", screen, "--clock", clock, "--clock-step", "1",
                        "--model", "sgp4", *args], capture_output=True, text=True, timeout=timeout)
    return p.returncode, p.stderr, open(screen).read().split("\n")


def look(d, sat, start, end):
    """The model's values every second from start to end (ISO times)."""
    p = subprocess.run([Z, "look", "-C", d, "--sat", sat, "--from", start, "--to", end, "--step", "1",
                        "--format", "csv"], capture_output=True, text=True, check=True)
    return {r["time_utc"][11:19]: r for r in csv.DictReader(io.StringIO(p.stdout))}


def passes(d, sat, start, hours):
    p = subprocess.run([Z, "passes", "-C", d, "--sat", sat, "--from", start, "--hours", str(hours),
                        "--format", "csv"], capture_output=True, text=True, check=True)
    return list(csv.DictReader(io.StringIO(p.stdout)))


def matches(cmd, want_az, want_el):
    # Two decimals sent for a value known here to four.
    return abs(cmd[0] - want_az) <= 0.00505 and abs(cmd[1] - want_el) <= 0.00505


def matches_turn(cmd, want_az, want_el):
    """The same position, the azimuth on any turn (a rotator's own range may be -180:450)."""
    return matches((cmd[0], cmd[1]), want_az + 360 * round((cmd[0] - want_az) / 360), want_el)


# The status row with the position read back from the rotator (p) beside the one sent.
READ_BACK = re.compile(r"  ROT (-?\d+\.\d)/(-?\d+\.\d) TO (-?\d+\.\d)/(-?\d+\.\d)( STUCK)?  ")


def shows_read_back(row, cmds):
    """Row 24 shows a position read back and, beside it, the last position sent."""
    m = READ_BACK.match(row + "  ")
    if not m or not cmds:
        return False
    sent = (float(m.group(3)), float(m.group(4)))
    return abs(sent[0] - cmds[-1][0]) <= 0.051 and abs(sent[1] - cmds[-1][1]) <= 0.051


def reading_of(cmd, values, flipped=False):
    """The reading whose model values the command carries (azimuth modulo 360)."""
    for t, r in values.items():
        az, el = float(r["azimuth"]), float(r["elevation"])
        if flipped:
            az, el = az + 180, 180 - el
        az_cmd = az + 360 * round((cmd[0] - az) / 360)
        if matches(cmd, az_cmd, max(el, 0)):
            return t
    return None


tmp = tempfile.mkdtemp()
try:
    d = data_folder(tmp, only_iss=True)
    # The ISS pass over Munich on 21 January 2018 from 00:42:19 to 00:53:01,
    # rising at 290.68 degrees, crossing north near its culmination at 65.73
    # degrees, setting at 104.21.
    iss = passes(d, "ISS", "2018-01-21T00:30:00Z", 3)
    check("the pass of the tests", iss[0]["aos_utc"] == "2018-01-21T00:42:19Z" and iss[0]["aos_azimuth"] == "290.68",
          iss[:1])
    values = look(d, "ISS", "2018-01-21T00:37:00Z", "2018-01-21T00:54:30Z")
    rise = (float(iss[0]["aos_azimuth"]), 0.0)
    next_rise = (float(iss[1]["aos_azimuth"]), 0.0)

    for limits, flipped, span in (("0:360:90", False, (0, 360)), ("-180:540:90", False, (-180, 540)),
                                  ("0:360:180", True, (0, 360))):
        rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
        try:
            # Readings at 00:41:01, 00:41:02, ... 00:54:00.
            rc, err, screen = session(d, "R<Idle 780>", "01-21-2018 00:41:00",
                                      "--rotator", "127.0.0.1:%d" % rot.port, "--track", "iss",
                                      "--rotator-limits", limits)
            name = "limits %s: " % limits
            check(name + "status 0, connected", rc == 0 and "rotator 127.0.0.1:%d: connected" % rot.port in err, err)
            cmds = rot.positions()
            check(name + "the table view's row 24 shows the rotator's position read back beside the one sent",
                  shows_read_back(screen[23], cmds), (screen[23], cmds[-1:]))
            first_rise = rise if not flipped else None
            if flipped:
                # Followed flipped: it waits at the rise's azimuth + 180, elevation 180.
                first_rise = (rise[0] + 180 - 360 * (rise[0] + 180 > 360), 180.0)
            check(name + "before the rise it waits at the rise's azimuth",
                  cmds and matches(cmds[0], *first_rise), cmds[:2])
            in_pass = cmds[1:-1]
            times = [reading_of(c, values, flipped) for c in in_pass]
            check(name + "every command in the pass carries the model's values at a reading",
                  in_pass and all(times), [(c, t) for c, t in zip(in_pass, times) if not t][:3])
            check(name + "in time order, at most one a second",
                  all(times) and times == sorted(times) and len(set(times)) == len(times))
            check(name + "never outside the limits",
                  all(span[0] <= a <= span[1] and 0 <= e <= (180 if flipped else 90) for a, e in cmds), cmds)
            jumps = [abs(b[0] - a[0]) for a, b in zip(in_pass, in_pass[1:])]
            big = [j for j in jumps if j > 40]
            if limits == "0:360:90":
                # Across north the 0:360 rotator swings round once.
                check(name + "one swing over north", len(big) == 1, big)
            else:
                check(name + "followed without unwinding", not big, big)
            if limits == "-180:540:90":
                check(name + "past 360 the short way", max(a for a, _ in cmds) > 360)
            if flipped:
                check(name + "flipped: elevations past 90", max(e for _, e in in_pass) > 90)
            # Each new position moved an axis by at least the threshold (2 degrees).
            small = [(a, b) for a, b in zip(in_pass, in_pass[1:]) if max(abs(a[0] - b[0]), abs(a[1] - b[1])) < 1.995]
            check(name + "the threshold", not small, small[:3])
            # After the set: at once to the next rise.
            want_next = next_rise if not flipped else None
            if not flipped:
                check(name + "after the set it goes to the next rise", matches(cmds[-1], *want_next), cmds[-3:])
        finally:
            rot.stop()

    # The radio (the dummy rig takes 20 to 40 ms a command, and a scripted run
    # awaits each reply: the end of the pass only). Readings 00:52:01 .. 00:54:00.
    rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
    rig = Daemon("rigctld", os.path.join(tmp, "rig.log"))
    try:
        rc, err, screen = session(d, "R<Idle 120>", "01-21-2018 00:52:00", "--rotator", "127.0.0.1:%d" % rot.port,
                                  "--radio", "127.0.0.1:%d" % rig.port, "--track", "ISS", "--downlink", "145.800",
                                  "--uplink", "435.250")
        name = "radio: "
        check(name + "status 0, both connected, both on row 24",
              rc == 0 and "radio 127.0.0.1:%d: connected" % rig.port in err and READ_BACK.match(screen[23])
              and "  RIG ok" in screen[23],
              (rc, err, screen[23]))
        # The radio: the last reading above the horizon, 00:53:00.
        last = values["00:53:00"]
        rr = float(last["range_rate_km_s"])
        f, i = rig.ask("f"), rig.ask("i")
        want_f = round(145.8e6 * (1 - rr / C))
        want_i = round(435.25e6 * (1 + rr / C))
        check(name + "the radio holds the Doppler-shifted downlink and uplink of the last reading up",
              f and i and abs(int(f[0]) - want_f) <= 1 and abs(int(i[0]) - want_i) <= 1, (f, i, want_f, want_i))
    finally:
        rot.stop()
        rig.stop()

    # A park position: parked while the rise is more than 3 minutes away,
    # at the rise 3 minutes before it, parked again on the way out.
    rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
    try:
        rc, err, screen = session(d, "R<Idle 300>", "01-21-2018 00:38:00", "--rotator", "127.0.0.1:%d" % rot.port,
                                  "--track", "ISS", "--park", "180:45")
        cmds = rot.positions()
        check("park: status 0, the table shows the rotator alone",
              rc == 0 and READ_BACK.match(screen[23]) and "RIG" not in screen[23], (rc, err, screen[23]))
        # No --rotator-limits: the dummy's own (-180:450:90) are taken.
        check("park: the rotator's own limits taken",
              "rotator 127.0.0.1:%d: using the rotator's own limits -180:450:90" % rot.port in err, err)
        check("park: parked first, at the rise 3 minutes before it, parked at the end",
              len(cmds) >= 4 and cmds[0] == (180.0, 45.0) and matches_turn(cmds[1], *rise) and cmds[-1] == (180.0, 45.0),
              cmds)
        # The move to the rise comes at the reading 3 minutes before it (00:39:19).
        before = [c for c in cmds[2:-1]]
        check("park: the pass is followed after the rise, inside the rotator's own limits",
              before and all(reading_of(c, values) for c in before) and all(-180 <= c[0] <= 450 for c in cmds), before)
    finally:
        rot.stop()

    # A horizon mask: a wall of 25 degrees from 260 to 330 degrees of
    # azimuth, where the pass rises. The rotator waits at the rise on the
    # mask (passes --mask gives it) and follows from there; the radio is
    # tuned only above the mask. Without the mask the same session tunes
    # the radio at the rise above the horizon (00:42:19).
    wall = os.path.join(tmp, "wall.mask")
    open(wall, "w").write("0 0\n250 0\n260 25\n330 25\n340 0\n")
    p = subprocess.run([Z, "passes", "-C", d, "--sat", "ISS", "--from", "2018-01-21T00:30:00Z", "--hours", "1",
                        "--format", "csv", "--mask", wall], capture_output=True, text=True, check=True)
    masked = list(csv.DictReader(io.StringIO(p.stdout)))[0]
    check("mask: the pass rises later, on the mask", masked["aos_utc"] == "2018-01-21T00:45:57Z", masked)
    masked_rise = (float(masked["aos_azimuth"]), 0.0)
    rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
    try:
        rc, err, screen = session(d, "R<Idle 780>", "01-21-2018 00:41:00", "--rotator", "127.0.0.1:%d" % rot.port,
                                  "--track", "ISS", "--rotator-limits", "-180:540:90", "--mask", wall)
        cmds = rot.positions()
        check("mask: status 0, it waits at the rise on the mask", rc == 0 and cmds and matches_turn(cmds[0], *masked_rise),
              (rc, err, cmds[:2], masked_rise))
        in_pass = [reading_of(c, values) for c in cmds[1:-1]]
        check("mask: followed only from the rise on the mask",
              in_pass and all(in_pass) and min(in_pass) >= "00:45:57", list(zip(cmds[1:4], in_pass[:3])))
    finally:
        rot.stop()
    for name, extra, tuned in (("mask: the radio waits behind the mask", ["--mask", wall], False),
                               ("no mask: the radio is tuned at the rise", [], True)):
        rig = Daemon("rigctld", os.path.join(tmp, "rig.log"))
        try:
            # Readings 00:41:01 .. 00:45:00: above the horizon from 00:42:19,
            # behind the wall all the while.
            rc, err, screen = session(d, "R<Idle 240>", "01-21-2018 00:41:00", "--radio", "127.0.0.1:%d" % rig.port,
                                      "--track", "ISS", "--downlink", "145.800", *extra)
            f = rig.ask("f")
            near = bool(f) and abs(int(f[0]) - 145.8e6) < 4000  # within the Doppler shift
            check(name, rc == 0 and near == tuned, (rc, err[-300:], f))
        finally:
            rig.stop()

    # The F10 choice in the map view replaces the followed satellite; Enter
    # alone (all satellites again) keeps it. The map view's row 21 shows the link.
    d17 = data_folder(tmp, only_iss=False)
    noaa = passes(d17, "NOAA 19", "2018-01-21T00:35:00Z", 3)
    rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
    try:
        rc, err, screen = session(d17, "R<Idle 40><F9><Idle 40><F10><Idle 20>ISS\n<Idle 40><F10><Idle 20>\n<Idle 60>",
                                  "01-21-2018 00:35:00", "--rotator", "127.0.0.1:%d" % rot.port, "--track", "NOAA 19")
        cmds = rot.positions()
        check("F10: NOAA 19's rise first, then the ISS's rise, kept after Enter alone",
              len(cmds) == 2 and matches_turn(cmds[0], float(noaa[0]["aos_azimuth"]), 0) and matches_turn(cmds[1], *rise),
              (cmds, noaa[:1]))
        check("F10: the map view's row 21 shows the rotator", READ_BACK.match(screen[20] + "  "), screen[20])
    finally:
        rot.stop()

    # Limits given beyond the rotator's own (a rotctld of 0:360:90): said
    # once, and the limits given are used.
    rot = Daemon("rotctld", os.path.join(tmp, "rot.log"), ("-C", "min_az=0,max_az=360,max_el=90"))
    try:
        rc, err, screen = session(d, "R<Idle 60>", "01-21-2018 00:41:00", "--rotator", "127.0.0.1:%d" % rot.port,
                                  "--track", "ISS", "--rotator-limits", "-180:540:180")
        want = ("rotator 127.0.0.1:%d: --rotator-limits -180:540:180 exceed the rotator's own limits 0:360:90"
                % rot.port)
        check("limits beyond the rotator's: the warning, once", rc == 0 and err.count(want) == 1, err)
    finally:
        rot.stop()

    # Nothing to follow: --track names a set whose model fails, or no --track
    # at all. The rotator connects all the same and is parked, row 24 says
    # why nothing is followed; without --track a warning comes at the start.
    bad = os.path.join(tmp, "bad")
    shutil.rmtree(bad, ignore_errors=True)
    shutil.copytree(d, bad)
    hostile = open(os.path.join(SRC, "tests", "app", "fixtures", "hostile.tle")).read().splitlines()[0:3]
    iss_lines = open(os.path.join(d, "ZORP.TLE")).read().splitlines()
    open(os.path.join(bad, "ZORP.TLE"), "w").write("\n".join(hostile + iss_lines) + "\n")
    for name, args, row, warning in (
            ("a set whose model fails", ("--track", "ECC"), "ECC 0.9999999: NO POSITION (bad elements",
             "ECC 0.9999999 has no position (bad elements"),
            ("no --track", (), "NOTHING TO FOLLOW (--track, F10)",
             "nothing to follow: give --track or choose one with F10")):
        rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
        try:
            rc, err, screen = session(bad, "R<Idle 30>", "01-21-2018 00:41:00", "--rotator", "127.0.0.1:%d" % rot.port,
                                      "--park", "180:45", *args)
            cmds = rot.positions()
            check("nothing followed, %s: connected, parked, nothing else sent" % name,
                  rc == 0 and "rotator 127.0.0.1:%d: connected" % rot.port in err and cmds
                  and all(c == (180.0, 45.0) for c in cmds), (rc, err, cmds))
            check("nothing followed, %s: row 24 says why" % name, row in screen[23], screen[23])
            check("nothing followed, %s: said once on standard error" % name, err.count(warning) == 1, err)
        finally:
            rot.stop()

    # A rotator that is not there: the screens go on, the state shows "--",
    # the attempts are reported on standard error, status 0.
    port = free_port()
    rc, err, screen = session(d, "R<Idle 100>", "01-21-2018 00:41:00", "--rotator", "127.0.0.1:%d" % port,
                              "--track", "ISS")
    check("no daemon: status 0, ROT -- on row 24, the failure on stderr",
          rc == 0 and screen[23].startswith("  ROT --") and "127.0.0.1:%d" % port in err
          and "ISS (ZARYA)" in screen[6], (rc, err, screen[23]))

    # A signal ends a scripted run through the same way out: parked first.
    rot = Daemon("rotctld", os.path.join(tmp, "rot.log"))
    try:
        kf = os.path.join(tmp, "keys")
        open(kf, "w").write("R<Idle 2000000>")
        p = subprocess.Popen([Z, "-C", d, "--keys", kf, "--clock", "01-21-2018 00:41:00", "--clock-step", "1",
                              "--model", "sgp4", "--rotator", "127.0.0.1:%d" % rot.port, "--track", "ISS",
                              "--park", "10:20"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 20
        while time.time() < deadline and len(rot.positions()) < 3:
            time.sleep(0.05)
        p.send_signal(signal.SIGTERM)
        _, err = p.communicate(timeout=20)
        cmds = rot.positions()
        check("SIGTERM: status 143, the rotator parked on the way out",
              p.returncode == 143 and cmds and cmds[-1] == (10.0, 20.0), (p.returncode, err, cmds[-3:]))
    finally:
        rot.stop()

    # Bad values: status 2 with a message, before anything starts.
    for args, text in ((["--track", "FOX"], "beginning of"), (["--track", "NOSUCH"], "no such satellite"),
                       (["--rotator", "127.0.0.1:0"], "--rotator"), (["--radio", "[::1"], "--radio"),
                       (["--rotator-limits", "0:360:200"], "--rotator-limits"), (["--park", "x"], "--park"),
                       (["--downlink", "145.8000001"], "--downlink"), (["--rotator-threshold", "0"], "threshold")):
        kf = os.path.join(tmp, "keys")
        open(kf, "w").write("D")
        p = subprocess.run([Z, "-C", d17, "--keys", kf, "--rotator", "127.0.0.1:4533", *args], capture_output=True,
                           text=True)
        check("status 2 for %s" % " ".join(args), p.returncode == 2 and text in p.stderr, (p.returncode, p.stderr))
finally:
    shutil.rmtree(tmp, ignore_errors=True)

sys.exit(1 if failed else 0)
