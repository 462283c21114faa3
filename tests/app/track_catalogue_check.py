"""--track from the update's catalogue with the transmitter list: a data
folder whose ZORP.TLE holds the ISS alone, beside the 979-set catalogue
and a transmitter list with AO-7's inverting linear transponder (mode B).
The real rigctld -m 1 on 127.0.0.1 follows AO-7, which is not among the
screens' sets, to its set: the radio holds the passband centre and the
uplink that lands on it, each Doppler-shifted as `zorp90 look` gives the
range rate. Also the status row, the start-up note, the old-sets warning
and the bad values.

Run as: python3 track_catalogue_check.py ZORP90 SOURCE_DIR   (exit 77: rigctld missing)
"""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

Z, SRC = sys.argv[1], sys.argv[2]
C = 299792.458
failed = False


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:1500]))
    if not ok:
        failed = True


sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402

require.program("rigctld", "libhamlib-utils")


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from link_daemons import Daemon  # noqa: E402

AO7_MODE_B = {"uuid": "ao7-mode-b", "description": "Mode B linear transponder", "alive": True,
              "type": "Transponder", "uplink_low": 432125000, "uplink_high": 432175000,
              "downlink_low": 145925000, "downlink_high": 145975000, "mode": "USB", "invert": True,
              "norad_cat_id": 7530, "status": "active"}
AO7_BEACON = {"uuid": "ao7-beacon", "description": "Mode B beacon", "alive": True, "type": "Transmitter",
              "uplink_low": None, "uplink_high": None, "downlink_low": 145975000, "downlink_high": None,
              "mode": "CW", "invert": False, "norad_cat_id": 7530, "status": "active"}

tmp = tempfile.mkdtemp()
try:
    d = os.path.join(tmp, "data")
    os.makedirs(d)
    for f in ("ZORPGRND.DAT", "ZORPCGA.MAP"):
        shutil.copy(os.path.join(SRC, "sample", f), d)
    lines = open(os.path.join(SRC, "sample", "ZORP.TLE")).read().splitlines()
    open(os.path.join(d, "ZORP.TLE"), "w").write("\n".join(lines[0:3]) + "\n")
    shutil.copy(os.path.join(SRC, "tests", "formats", "fixtures", "catalogue-2018.tle"),
                os.path.join(d, "catalogue.tle"))
    json.dump([AO7_BEACON, AO7_MODE_B], open(os.path.join(d, "transmitters.json"), "w"))

    def session(keys, clock, *args):
        kf, screen = os.path.join(tmp, "keys"), os.path.join(tmp, "screen")
        open(kf, "w").write(keys)
        p = subprocess.run([Z, "-C", d, "--keys", kf, "--screen", screen, "--clock", clock, "--clock-step", "1",
                            "--model", "sgp4", *args], capture_output=True, text=True, timeout=120)
        return p.returncode, p.stderr, open(screen).read().split("\n") if os.path.exists(screen) else []

    # AO-7's pass over the sample station (from the catalogue): 00:41:34 to 00:57:43.
    p = subprocess.run([Z, "passes", "-C", d, "--sat", "AO-7", "--from", "2018-01-21T00:30:00Z", "--hours", "1",
                        "--format", "csv"], capture_output=True, text=True)
    ao7 = list(csv.DictReader(io.StringIO(p.stdout)))
    check("AO-7's pass, from the catalogue", ao7 and ao7[0]["los_utc"] == "2018-01-21T00:57:43Z", (p.stderr, ao7[:1]))
    p = subprocess.run([Z, "look", "-C", d, "--sat", "AO-7", "--from", "2018-01-21T00:56:00Z",
                        "--to", "2018-01-21T00:58:30Z", "--step", "1", "--format", "csv"],
                       capture_output=True, text=True)
    values = {r["time_utc"][11:19]: r for r in csv.DictReader(io.StringIO(p.stdout))}

    rig = Daemon("rigctld", os.path.join(tmp, "rig.log"))
    try:
        # Readings 00:56:31 .. 00:58:30: the radio holds the last reading up.
        rc, err, screen = session("R<Idle 120>", "01-21-2018 00:56:30", "--radio", "127.0.0.1:%d" % rig.port,
                                  "--track", "AO-7")
        check("status 0, connected", rc == 0 and "connected" in err, (rc, err))
        check("the start-up note names the transponder and the pair tuned",
              "OSCAR 7 (AO-7): Mode B linear transponder (USB, inverting), downlink 145.950 MHz, uplink 432.150 MHz "
              "(following the downlink)"
              in err, err)
        check("the screens show their own sets (the ISS alone)", len(screen) > 7 and "ISS (ZARYA)" in screen[6]
              and "OSCAR" not in "\n".join(screen[6:23]), screen[6:9])
        check("the status row names the followed satellite and its transmitter",
              len(screen) > 23 and screen[23].startswith("  RIG ok Mode B linear") and "  OSCAR 7 (AO-7)" in screen[23],
              screen[23:24])
        f, i = rig.ask("f"), rig.ask("i")
        # The centre of the downlink passband, 25 kHz above its low edge; the
        # inverting uplink 25 kHz below the uplink's high edge.
        def readings_of(f, i, down, up):
            hits = []
            for t, r in values.items():
                if float(r["elevation"]) < 0:
                    continue
                rr = float(r["range_rate_km_s"])
                want_f, want_i = round(down * (1 - rr / C)), round(up * (1 + rr / C))
                if f and i and abs(int(f[0]) - want_f) <= 1 and abs(int(i[0]) - want_i) <= 1:
                    hits.append(t)
            return hits
        hits = readings_of(f, i, 145.950e6, 432.150e6)
        check("the radio holds the Doppler-shifted centre and its inverted uplink at a reading up",
              hits and hits[-1] >= "00:57:40", (f, i, hits))

        # --downlink inside the passband with --transmitter: that spot, 15 kHz
        # above the low edge, and the uplink 15 kHz below the high edge.
        rc, err, screen = session("R<Idle 120>", "01-21-2018 00:56:30", "--radio", "127.0.0.1:%d" % rig.port,
                                  "--track", "AO-7", "--transmitter", "linear", "--downlink", "145.940")
        f, i = rig.ask("f"), rig.ask("i")
        hits = readings_of(f, i, 145.940e6, 432.160e6)
        check("--downlink in the passband: the uplink follows it (inverting)",
              rc == 0 and "downlink 145.940 MHz, uplink 432.160 MHz" in err and hits and hits[-1] >= "00:57:40",
              (rc, err, f, i, hits))

        # --transmitter picks by a word of the description; --downlink overrides the list.
        rc, err, screen = session("R<Idle 5>", "01-21-2018 00:56:30", "--radio", "127.0.0.1:%d" % rig.port,
                                  "--track", "7530", "--transmitter", "beacon")
        f = rig.ask("f")
        check("--transmitter beacon: the beacon's downlink",
              rc == 0 and "Mode B beacon (CW), downlink 145.975 MHz" in err and f and abs(int(f[0]) - 145975000) < 5000,
              (rc, err, f))
    finally:
        rig.stop()

    # Old sets: one line at start-up; --max-age changes the limit.
    rc, err, screen = session("D", "03-01-2018 00:00:00")
    check("start-up warns of the old sets, once", rc == 0 and err.count("1 of 1 sets older than 14 days (the oldest 39 days)") == 1 and "run zorp90 update" in err,
          (rc, err))
    rc, err, screen = session("D", "03-01-2018 00:00:00", "--max-age", "60")
    check("--max-age 60: no warning", rc == 0 and "older than" not in err, err)

    # Bad values: status 2.
    for args, text in ((["--track", "AO-7", "--transmitter", "nosuch"], "\"nosuch\" in its description"),
                       (["--transmitter", "FM"], "--transmitter needs --track"),
                       (["--track", "AO-7", "--transmitters", os.path.join(tmp, "none.json")], "--transmitters"),
                       (["--track", "AO-9"], "is the beginning of 2 names"),
                       (["--max-age", "0"], "--max-age")):
        kf = os.path.join(tmp, "keys")
        open(kf, "w").write("D")
        p = subprocess.run([Z, "-C", d, "--keys", kf, "--radio", "127.0.0.1:4532", *args], capture_output=True,
                           text=True)
        check("status 2 for %s" % " ".join(args), p.returncode == 2 and text in p.stderr, (p.returncode, p.stderr))
finally:
    shutil.rmtree(tmp, ignore_errors=True)

sys.exit(1 if failed else 0)
