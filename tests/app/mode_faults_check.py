"""The command-line modes where a run meets its limits: values out of range,
windows too long, bad or odd input files, output that cannot be written, a
reader that goes away, signals, an address-space limit and names that are
not UTF-8.

Run as: python3 mode_faults_check.py ZORP90 SOURCE_DIR
"""
import csv
import io
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

Z, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402
SAMPLE = os.path.join(SRC, "sample")
CATALOGUE = os.path.join(SRC, "tests", "formats", "fixtures", "catalogue-2018.tle")
OMM_CSV = os.path.join(SRC, "tests", "formats", "fixtures", "sample_omm.csv")
failed = False


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:800]))
    if not ok:
        failed = True


def run(args, stdout=subprocess.PIPE, **kw):
    p = subprocess.run([Z, *args], stdout=stdout, stderr=subprocess.PIPE, **kw)
    return p.returncode, (p.stdout or b"").decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


tmp = tempfile.mkdtemp()


def fixture(name, data):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


HEADER = "name,latitude,longitude,altitude_m\n"
with open(os.path.join(SAMPLE, "ZORP.TLE"), "rb") as f:
    ISS_LINES = f.read().split(b"\n")[1:3]
omm_lines = open(OMM_CSV).read().splitlines()
omm_cols = omm_lines[0].split(",")
bad_omm = omm_lines[1].split(",")
bad_omm[omm_cols.index("MEAN_MOTION")] = "abc"

far_altitude = fixture("alt.csv", HEADER + "A,1,2,3\nB,1,2,1e300\n")
far_latitude = fixture("lat.csv", HEADER + "A,1,2,3\nB,2,3,4\nC,1000,2,3\n")
far_longitude = fixture("lon.csv", HEADER + "A,1,400,3\n")
deep = fixture("deep.csv", HEADER + "A,1,2,-20000\n")
edges = fixture("edges.csv", HEADER + "N,90,360,99999\nS,-90,-180,-11999\n")
bom = fixture("bom.csv", b"\xef\xbb\xbf" + HEADER.encode() + b"BOM STATION,48.15,11.58,520\n")
station_far = fixture("far.dat", "DL0ABC\r\nMunich\r\n 348.42\r\n 1000 520 0\r\n")
station_west = fixture("west.dat", "DL0ABC\r\nMunich\r\n 400 48.15 520 0\r\n")
omm_bad = fixture("bad_omm.csv", omm_lines[0] + "\n" + ",".join(bad_omm) + "\n")
no_sets = fixture("nothing.tle", "")
blank_sets = fixture("blank.tle", "\r\n \n\t\n")
no_omm = fixture("nothing.json", "[]\n")

base = ["-C", SAMPLE, "--at", "48.15,11.58", "--from", "2018-01-21T00:00:00Z", "--sat", "ISS"]
look_base = ["look", "-C", SAMPLE, "--at", "48.15,11.58", "--sat", "ISS"]
T0 = ["--time", "2018-01-21T00:00:00Z"]

# (what, arguments, stdout to /dev/full, status, a text standard error holds,
#  how often it holds it: None for at least once)
cases = [
    # A look window asks for its step.
    ("look --from --to without --step", [*look_base, "--from", "2018-01-21T00:00:00Z", "--to",
                                          "2018-01-21T01:00:00Z"], False, 2, "give --step for a window", 1),
    ("look --hours without --step", [*look_base, "--hours", "1"], False, 2, "give --step", 1),
    ("look --days without --step", [*look_base, "--days", "1"], False, 2, "give --step", 1),
    # Windows longer than the limit, and the limit itself taken.
    ("passes --hours 1e300", ["passes", *base, "--hours", "1e300"], False, 2, "limit of 3660 days", 1),
    ("passes --days 1e15", ["passes", *base, "--days", "1e15"], False, 2, "limit of 3660 days", 1),
    ("passes --days 3660.5", ["passes", *base, "--days", "3660.5"], False, 2, "limit of 3660 days", 1),
    ("passes --to 20 years on", ["passes", *base, "--to", "2038-01-21T00:00:00Z"], False, 2, "limit of 3660 days", 1),
    ("look --days 3660 --step 1e6", [*look_base, "--from", "2018-01-21T00:00:00Z", "--days", "3660", "--step",
                                     "1e6"], False, 0, "", None),
    # --freq as --downlink: more than 0, at most 300000 MHz.
    ("look --freq 1e308", [*look_base, *T0, "--freq", "1e308"], False, 2, "--freq", None),
    ("look --freq -145.8", [*look_base, *T0, "--freq", "-145.8"], False, 2, "--freq", None),
    ("look --freq 0", [*look_base, *T0, "--freq", "0"], False, 2, "--freq", None),
    ("look --freq 300000.001", [*look_base, *T0, "--freq", "300000.001"], False, 2, "at most 300000", None),
    ("look --freq 300000", [*look_base, *T0, "--freq", "300000"], False, 0, "", None),
    # Shards the program cannot hold.
    ("--shard 4294967297/4294967298", ["passes", *base, "--shard", "4294967297/4294967298"], False, 2, "--shard", 1),
    ("--shard 1/4294967296", ["passes", *base, "--shard", "1/4294967296"], False, 2, "--shard", 1),
    ("--shard 1/99999999999999999999", ["passes", *base, "--shard", "1/99999999999999999999"], False, 2, "--shard", 1),
    # Stations out of any real range: refused with file and line, the limits of --at.
    ("stations altitude 1e300", ["passes", "-C", SAMPLE, "--stations", far_altitude], False, 1, "alt.csv:3: the altitude", 1),
    ("stations latitude 1000", ["passes", "-C", SAMPLE, "--stations", far_latitude], False, 1, "lat.csv:4: the latitude", 1),
    ("stations longitude 400", ["passes", "-C", SAMPLE, "--stations", far_longitude], False, 1, "lon.csv:2: the longitude", 1),
    ("stations altitude -20000", ["passes", "-C", SAMPLE, "--stations", deep], False, 1, "deep.csv:2: the altitude", 1),
    ("--at altitude 1e300", ["passes", "-C", SAMPLE, "--at", "1,2,1e300"], False, 2, "--at", 1),
    ("station file latitude 1000", ["passes", "-C", SAMPLE, "--station", station_far], False, 1, "far.dat:4: the latitude", 1),
    ("station file west longitude 400", ["passes", "-C", SAMPLE, "--station", station_west], False, 1,
     "west.dat:3: the longitude", 1),
    ("stations at the limits", ["look", "-C", SAMPLE, "--stations", edges, *T0, "--sat", "ISS"], False, 0, "", None),
    # An element-file error said once.
    ("--elements /etc/passwd", ["passes", *base[2:], "--elements", "/etc/passwd"], False, 1, "not an element file", 1),
    ("OMM CSV MEAN_MOTION abc", ["passes", *base[2:6], "--elements", omm_bad], False, 1, "bad_omm.csv", 1),
    # An element file without a set (a download that came back empty) is an
    # error, not an empty list of passes with status 0.
    ("passes --elements empty file", ["passes", *base[2:6], "--elements", no_sets], False, 1,
     "nothing.tle: no element sets", 1),
    ("look --elements blank lines", ["look", *base[2:4], *T0, "--elements", blank_sets], False, 1,
     "blank.tle: no element sets", 1),
    ("passes --elements OMM JSON []", ["passes", *base[2:6], "--elements", SAMPLE + "/ZORP.TLE", "--elements",
                                       no_omm], False, 1, "nothing.json: no element sets", 1),
    # Help and version that cannot be written.
    ("--help to /dev/full", ["--help"], True, 1, "cannot be written", 1),
    ("--version to /dev/full", ["--version"], True, 1, "cannot be written", 1),
    ("passes --help to /dev/full", ["passes", "--help"], True, 1, "cannot be written", 1),
    ("look --help to /dev/full", ["look", "--help"], True, 1, "cannot be written", 1),
    ("look to /dev/full", [*look_base, *T0], True, 1, "cannot be written", 1),
]
for what, args, full, status, text, times in cases:
    if full:
        with open("/dev/full", "wb") as f:
            rc, out, err = run(args, stdout=f)
    else:
        rc, out, err = run(args)
    ok = rc == status and text in err and (times is None or err.count(text) == times)
    if status:
        ok = ok and out == ""
    check("%s: status %d" % (what, status) + (", %r %s" % (text, "once" if times == 1 else "") if text else ""),
          ok, (rc, err, out[:200]))

# ---- a stations file with a byte-order mark ---------------------------------------------
rc, out, err = run(["look", "-C", SAMPLE, "--stations", bom, *T0, "--sat", "ISS", "--format", "csv"])
rows = list(csv.reader(io.StringIO(out)))
check("stations file with a UTF-8 byte-order mark: read, its station named", rc == 0 and len(rows) == 2
      and rows[1][0] == "BOM STATION", (rc, err, rows))

# ---- --output naming an input ------------------------------------------------------------
# Opening the output empties it: naming an input there (a slip of the
# keyboard) would lose that file. Refused, the file kept byte for byte; also
# through another name (a link, a path with ./).
with open(os.path.join(SAMPLE, "ZORP.TLE"), "rb") as f:
    TLE_BYTES = f.read()
own = fixture("own.tle", TLE_BYTES)
own_stations = fixture("own.csv", HEADER + "A,48.15,11.58,520\n")
os.symlink(own, os.path.join(tmp, "link.tle"))
shard = fixture("shard1.csv", "")
rc, out, err = run(["passes", *base[2:6], "--elements", own, "--sat", "ISS", "--format", "csv", "--shard", "1/1"])
with open(shard, "w") as f:
    f.write(out)
SHARD_BYTES = open(shard, "rb").read()
output_cases = [
    ("passes --output the --elements file", ["passes", *base[2:6], "--elements", own, "--output", own], own,
     TLE_BYTES, "--elements"),
    ("look --output the --elements file by a link", ["look", *base[2:4], *T0, "--elements", own, "--output",
                                                     os.path.join(tmp, "link.tle")], own, TLE_BYTES, "--elements"),
    ("passes --output the --stations file", ["passes", "--elements", own, "--stations", own_stations,
                                             "--output", os.path.join(tmp, ".", "own.csv")], own_stations,
     (HEADER + "A,48.15,11.58,520\n").encode(), "--stations"),
    ("merge --output one of its files", ["merge", shard, "--output", shard], shard, SHARD_BYTES, "shard1.csv"),
]
for what, args, path, want, text in output_cases:
    for fresh, content in ((own, TLE_BYTES), (own_stations, (HEADER + "A,48.15,11.58,520\n").encode()),
                           (shard, SHARD_BYTES)):
        with open(fresh, "wb") as f:  # each case on whole files
            f.write(content)
    rc, out, err = run(args)
    with open(path, "rb") as f:
        kept = f.read()
    check("%s: status 2, %r named, the file kept" % (what, text),
          rc == 2 and text in err and "--output" in err and kept == want and len(want) > 0, (rc, err, kept[:80]))

# ---- JSON for names that are not UTF-8 ---------------------------------------------------
latin_tle = fixture("latin.tle", b"SAT\xe9LLITE\n" + ISS_LINES[0] + b"\n" + ISS_LINES[1] + b"\n")
latin_csv = fixture("latin.csv", HEADER.encode() + b'"Caf\xe9 \xff\xc3",48.15,11.58,520\n')
latin_dat = fixture("latin.dat", b"M\xfcnchen\r\nObservatory\r\n 348.42 48.15 520 0\r\n")
json_cases = [
    ("look, stations file", ["look", "--elements", latin_tle, "--stations", latin_csv, *T0],
     "Caf\ufffd \ufffd\ufffd", "SAT\ufffdLLITE"),
    ("passes, stations file", ["passes", "--elements", latin_tle, "--stations", latin_csv, "--from",
                               "2018-01-21T00:00:00Z"], "Caf\ufffd \ufffd\ufffd", "SAT\ufffdLLITE"),
    ("look, station file", ["look", "--elements", latin_tle, "--station", latin_dat, *T0], "M\ufffdnchen",
     "SAT\ufffdLLITE"),
    ("passes, station file", ["passes", "--elements", latin_tle, "--station", latin_dat, "--from",
                              "2018-01-21T00:00:00Z"], "M\ufffdnchen", "SAT\ufffdLLITE"),
]
for what, args, station, satellite in json_cases:
    p = subprocess.run([Z, *args, "--format", "json"], capture_output=True)
    try:
        rows = json.loads(p.stdout.decode("utf-8"))  # strict: bytes that are not UTF-8 fail here
    except ValueError as e:
        rows = None
        check("json, %s: valid UTF-8 JSON" % what, False, (p.returncode, e, p.stderr[-300:]))
    if rows is not None:
        check("json, %s: valid, the bad bytes as U+FFFD" % what,
              p.returncode == 0 and rows and all(r["station"] == station and r["satellite"] == satellite
                                                 for r in rows), (p.returncode, rows[:1]))

# Twelve low satellites: their passes come every day, so rows flow at once.
LEO = ["ISS", "OSCAR 7", "UOSAT 2", "EYESAT-1", "JAS-2", "SAUDISAT", "AO-85", "FOX-1B", "FOX-1D", "LILACSAT",
       "NOAA 15", "NOAA 18"]
LEO_SATS = sum((["--sat", s] for s in LEO), [])

# ---- a reader that goes away ---------------------------------------------------------------
# The whole run takes far longer than the bound: the program must stop when
# the reader closes the pipe, quietly, ended by SIGPIPE.
BOUND = 20
reader_cases = [
    ("passes, twelve satellites over ten years", ["passes", "-C", SAMPLE, "--at", "52,4.4", *LEO_SATS, "--from",
                                                  "2018-01-21T00:00:00Z", "--days", "3650", "--format", "csv"]),
    ("look, one satellite every second for 100 days", [*look_base, "--from", "2018-01-21T00:00:00Z", "--days",
                                                       "100", "--step", "1", "--format", "csv"]),
]
for what, args in reader_cases:
    p = subprocess.Popen([Z, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = p.stdout.readline()
    p.stdout.close()
    start = time.monotonic()
    try:
        p.wait(timeout=BOUND)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    err = p.stderr.read().decode("utf-8", "replace")
    left_out = [l for l in err.splitlines() if "is left out" not in l]
    check("reader gone, %s: ended by SIGPIPE soon, no message" % what,
          first.startswith(b"station,") and p.returncode == -signal.SIGPIPE and not left_out,
          (p.returncode, round(time.monotonic() - start, 1), left_out[:3]))

# ---- SIGINT and SIGTERM during a long run to a file ----------------------------------------
# Ten years of twelve low satellites' passes, and a look series of a day every
# second for the catalogue: each runs far longer than the wait for its first rows.
long_runs = [
    (signal.SIGINT, "passes", ["passes", "-C", SAMPLE, "--at", "52,4.4", *LEO_SATS,
                               "--from", "2018-01-21T00:00:00Z", "--days", "3650", "--format", "csv"], 12),
    (signal.SIGTERM, "passes", ["passes", "-C", SAMPLE, "--at", "52,4.4", *LEO_SATS,
                                "--from", "2018-01-21T00:00:00Z", "--days", "3650", "--format", "csv"], 12),
    (signal.SIGTERM, "look", ["look", "--elements", CATALOGUE, "--at", "52,4.4", "--from", "2018-01-21T00:00:00Z",
                              "--days", "1", "--step", "1", "--format", "csv"], 20),
]
for signo, what, args, fields in long_runs:
    out_path = os.path.join(tmp, "long-%d-%s.csv" % (signo, what))
    with open(out_path, "wb") as f:
        p = subprocess.Popen([Z, *args], stdout=f, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while os.path.getsize(out_path) < 20000 and time.monotonic() < deadline and p.poll() is None:
            time.sleep(0.02)
        p.send_signal(signo)
        try:
            p.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    data = open(out_path, "rb").read()
    rows = list(csv.reader(io.StringIO(data.decode())))
    check("%s during %s to a file: ended by it, the file ends after a whole row" % (signal.Signals(signo).name, what),
          p.returncode == -signo and data.endswith(b"\n") and len(rows) > 100
          and all(len(r) == fields for r in rows), (p.returncode, len(data), data[-120:]))

# ---- an address-space limit ----------------------------------------------------------------
def limited():
    resource.setrlimit(resource.RLIMIT_AS, (300000 * 1024, 300000 * 1024))


args = ["passes", "--elements", CATALOGUE, "--at", "52,4.4", "--from", "2018-01-21T00:00:00Z", "--days", "2",
        "--format", "csv"]
free = subprocess.run([Z, *args], capture_output=True)
with open(Z, "rb") as f:
    sanitized = b"__asan_init" in f.read()
if sanitized:
    # A sanitizer's shadow memory takes terabytes of address space: such a build
    # cannot start under the limit at all.
    print("n/a  address space of 300000 KiB: not for a sanitizer build")
for threads in ([], ["--threads", "1024"]) if not sanitized else ():
    p = subprocess.run([Z, *args, *threads], capture_output=True, preexec_fn=limited)
    err = p.stderr.decode("utf-8", "replace")
    check("address space of 300000 KiB%s: the run's rows on fewer threads, said once"
          % (" " + " ".join(threads) if threads else ""),
          p.returncode == 0 and p.stdout == free.stdout and err.count("threads asked for") == 1,
          (p.returncode, [l for l in err.splitlines() if "left out" not in l][:4]))

require.finish(failed)
