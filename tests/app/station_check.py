"""zorp90 station with hamlib's real dummy daemons (rotctld -m 1 and
rigctld -m 1 on 127.0.0.1, free ports) and a simulated clock at 60 times
real time.

Between the station and each daemon sits a recording relay: it passes every
byte on and notes each command line with the real time it came, so that the
commands can be put on the station's clock (its start + 60 x the real time
since its first line of output, to about a second of it). A daemon killed and
started again is a restart on its port for the station too: the relay
closes the station's connections and its port while the daemon is down.

The plan: three passes of two satellites over one antenna. What is checked:
every rotator command inside the limits; every command during a pass on the
pass's track (from `zorp90 look` at half-second steps) within 0.5 degrees;
the turn to each rise point sent before the AOS, early enough for the
rotator's rates; the park position sent after each LOS; the radio tuned
only during passes, on the Doppler-shifted downlink; the log lines (stdout
and ZORP.LOG the same) and the status file; a rotator daemon killed and
restarted in the middle of a pass; a second station on the same data folder
refused; SIGTERM in the middle of a pass parks and ends by the signal (143); a stale
lock taken over.

Run as: python3 station_check.py ZORP90 SOURCE_DIR
"""
import csv
import io
import json
import math
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from datetime import datetime, timezone

Z, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402

require.program("rotctld", "libhamlib-utils")
require.program("rigctld", "libhamlib-utils")

failed = False
RATE = 60
ELEMENTS = os.path.join(SRC, "sample", "ZORP.TLE")
LIMITS = (-180.0, 450.0, 90.0)  # inside what the dummy rotator takes
PARK = (0.0, 90.0)
SLEW = 6.0


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:1500]), flush=True)
    if not ok:
        failed = True


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_port(port, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class Daemon:
    def __init__(self, kind):
        self.kind, self.port, self.proc = kind, free_port(), None
        self.start()

    def start(self):
        self.proc = subprocess.Popen([self.kind, "-m", "1", "-T", "127.0.0.1", "-t", str(self.port)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_port(self.port):
            raise RuntimeError(self.kind + " did not come up")

    def kill(self):
        self.proc.kill()
        self.proc.wait()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.kill()


class Relay:
    """Listens on a port of its own, passes each connection on to the daemon
    and notes the lines sent to it with the real time."""

    def __init__(self, upstream_port):
        self.upstream = upstream_port
        self.lines = []  # (monotonic time, line)
        self.connections = 0
        self.lock = threading.Lock()
        self.port = 0
        self.open = []  # the sockets of the connections passed on
        self.listen()

    def listen(self):
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", self.port))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        threading.Thread(target=self.accept, args=(self.server,), daemon=True).start()

    def down(self):
        """The daemon is gone: its port refuses, its connections are closed."""
        try:
            self.server.shutdown(socket.SHUT_RDWR)  # stops listening and wakes accept()
        except OSError:
            pass
        self.server.close()
        with self.lock:
            for s in self.open:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def accept(self, server):
        while True:
            try:
                client, _ = server.accept()
            except OSError:
                return
            try:
                up = socket.create_connection(("127.0.0.1", self.upstream), timeout=2)
                up.settimeout(None)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.connections += 1
                self.open += [client, up]
            threading.Thread(target=self.pump, args=(client, up, True), daemon=True).start()
            threading.Thread(target=self.pump, args=(up, client, False), daemon=True).start()

    def pump(self, src, dst, record):
        buf = b""
        try:
            while True:
                data = src.recv(4096)
                if not data:
                    break
                if record:
                    buf += data
                    while b"\n" in buf:
                        line, buf = buf.split(b"\n", 1)
                        with self.lock:
                            self.lines.append((time.monotonic(), line.decode(errors="replace").strip()))
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def commands(self, letter):
        with self.lock:
            return [(t, l) for t, l in self.lines if l.startswith(letter + " ")]


def parse_time(s):
    return datetime.strptime(s, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc).timestamp()


def iso(t):
    return datetime.fromtimestamp(t, timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def run(args, **kw):
    return subprocess.run([Z] + args, capture_output=True, text=True, timeout=120, **kw)


def separation(az1, el1, az2, el2):
    a1, e1, a2, e2 = map(math.radians, (az1, el1, az2, el2))
    c = math.sin(e1) * math.sin(e2) + math.cos(e1) * math.cos(e2) * math.cos(a1 - a2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def az_dist(a, b):
    d = (a - b) % 360
    return min(d, 360 - d)


tmp = tempfile.mkdtemp()
data = os.path.join(tmp, "data")
os.mkdir(data)
stations = os.path.join(tmp, "stations.csv")
with open(stations, "w") as f:
    f.write("name,latitude,longitude,altitude_m,slew_az_deg_s,slew_el_deg_s,rotator_limits\n")
    f.write("HOME,52,0,10,%g,%g,%g:%g:%g\n" % ((SLEW, SLEW) + LIMITS))
    f.write("AWAY,-33,151,0,6,6,0:360:90\n")
priorities = os.path.join(tmp, "priorities.csv")
with open(priorities, "w") as f:
    # AO-91's passes on a linear transponder (inverting): the uplink follows the downlink.
    f.write("sat,priority,min_elevation,transmitter\n25544,3,,145.800\n"
            "43017,1,,435.800-435.900/145.900-146.000 inverting\n")

# The plan: ISS, AO-91, ISS (the first three passes HOME takes).
sched = run(["schedule", "--elements", ELEMENTS, "--priorities", priorities, "--stations", stations,
             "--from", "2018-01-21T00:00:00Z", "--hours", "3", "--format", "csv"])
check("schedule: status 0", sched.returncode == 0, sched.stderr)
rows = [r for r in csv.DictReader(io.StringIO(sched.stdout)) if r["station"] == "HOME"][:3]
check("schedule: three passes of two satellites at HOME",
      len(rows) == 3 and len({r["norad_id"] for r in rows}) == 2, rows)
plan = os.path.join(tmp, "plan.csv")
with open(plan, "w") as f:
    w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
    w.writeheader()
    w.writerows(rows)
# A line whose satellite is not among the element sets is skipped.
with open(plan, "a") as f:
    f.write("HOME,NOWHERE,99999,2018-01-21T02:40:00Z,2018-01-21T02:45:00Z,10,,1,5\n")
passes = [(parse_time(r["aos_utc"]), parse_time(r["los_utc"]), int(r["norad_id"])) for r in rows]

# The tracks, at half-second steps.
tracks = []
for aos, los, norad in passes:
    look = run(["look", "--elements", ELEMENTS, "--sat", str(norad), "--at", "52,0,10", "--from", iso(aos),
                "--to", iso(los), "--step", "0.5", "--format", "csv"])
    tracks.append([(float(r["azimuth"]), float(r["elevation"])) for r in csv.DictReader(io.StringIO(look.stdout))])
check("look: the passes' tracks", all(len(t) > 100 for t in tracks))

# Before any station ran on the folder: no status to show; no plan given.
none = run(["station", "-C", data, "--status"])
check("--status without a station: status 1, says so", none.returncode == 1 and "ZORP.STATUS" in none.stderr,
      none.stderr)
noplan = run(["station", "-C", data, "--stations", stations, "--antenna", "HOME"])
check("no --plan: status 2", noplan.returncode == 2 and "--plan" in noplan.stderr, noplan.stderr)
which = run(["station", "-C", data, "--stations", stations, "--plan", plan])
check("two stations and no --antenna: status 2", which.returncode == 2 and "--antenna" in which.stderr, which.stderr)

rot, rig = Daemon("rotctld"), Daemon("rigctld")
rot_relay, rig_relay = Relay(rot.port), Relay(rig.port)
start_sim = passes[0][0] - 150  # the rotator starts parked, 150 s before the first AOS
common = ["station", "-C", data, "--elements", ELEMENTS, "--stations", stations, "--antenna", "HOME",
          "--rotator", "127.0.0.1:%d" % rot_relay.port, "--radio", "127.0.0.1:%d" % rig_relay.port,
          "--park", "%g:%g" % PARK, "--clock-rate", str(RATE)]


class Station:
    """zorp90 station, its output read as it comes: the station's clock
    starts as it writes its first line, which sets t0."""

    def __init__(self, args):
        self.proc = subprocess.Popen([Z] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines, self.t0 = [], None
        self.first = threading.Event()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.proc.stdout:
            if self.t0 is None:
                self.t0 = time.monotonic()
                self.first.set()
            self.lines.append(line)
        self.first.set()

    def started(self):
        self.first.wait(30)
        return self.t0 if self.t0 is not None else time.monotonic()

    def finish(self, timeout):
        self.proc.wait(timeout=timeout)
        self.reader.join(10)
        return "".join(self.lines), self.proc.stderr.read()


def sim_of(t0, t):
    return start_sim + (t - t0) * RATE


try:
    runner = Station(common + ["--plan", plan, "--clock", iso(start_sim)])
    station = runner.proc
    t0 = runner.started()

    def wait_sim(t):
        time.sleep(max(0.0, t0 + (t - start_sim) / RATE - time.monotonic()))

    # A second station on the same folder is refused at once.
    time.sleep(1.0)
    second = run(common + ["--plan", plan])
    check("a second station on the data folder: status 1", second.returncode == 1, second.stderr)
    check("its message names the running station", "another station" in second.stderr and
          str(station.pid) in second.stderr, second.stderr)

    # The status file in the middle of the first pass.
    wait_sim((passes[0][0] + passes[0][1]) / 2)
    with open(os.path.join(data, "ZORP.STATUS")) as f:
        st = json.load(f)
    check("status: following the first pass", st.get("state") == "following" and
          (st.get("following") or {}).get("norad_id") == passes[0][2], st)
    check("status: the clock on the station's time", abs(parse_time(st["time_utc"]) - (passes[0][0] + passes[0][1]) / 2) < 3 * RATE, st)
    check("status: commanded inside the limits, daemons connected",
          st.get("commanded") and LIMITS[0] <= st["commanded"]["az"] <= LIMITS[1] and
          st.get("rotator", "").startswith("ROT ") and st["rotator"] != "ROT --" and
          st.get("radio", "").startswith("RIG ok"), st)
    check("status: the position read back", isinstance(st.get("read_back"), dict) and
          LIMITS[0] <= st["read_back"]["az"] <= LIMITS[1], st)
    check("status: the Doppler-shifted downlink", st.get("downlink_hz") and abs(st["downlink_hz"] - 145800000) < 4000, st)
    shown = run(["station", "-C", data, "--status"])
    check("station --status prints it readably", shown.returncode == 0 and "following" in shown.stdout and
          "ISS (ZARYA)" in shown.stdout and "read back    az " in shown.stdout, shown.stdout + shown.stderr)
    # The status file is always whole (written by rename).
    whole = True
    for _ in range(40):
        try:
            with open(os.path.join(data, "ZORP.STATUS")) as f:
                json.load(f)
        except (ValueError, OSError):
            whole = False
        time.sleep(0.025)
    check("status: whole at every read", whole)

    # The rotator daemon killed a third into the second pass, back 2 s (2 minutes) later.
    wait_sim(passes[1][0] + (passes[1][1] - passes[1][0]) / 3)
    rot_relay.down()  # first, so that no connection reaches it while it dies
    rot.kill()
    time.sleep(2)
    rot.start()
    rot_relay.listen()
    back_at = time.monotonic()

    out, err = runner.finish(400)
    check("the plan done: status 0", station.returncode == 0, err)
finally:
    rot.stop()
    rig.stop()

events = [json.loads(l) for l in out.splitlines() if l.strip()]
names = [e["event"] for e in events]
with open(os.path.join(data, "ZORP.LOG")) as f:
    logged = f.read()
check("ZORP.LOG holds the lines of standard output", logged == out, (logged[-300:], out[-300:]))
check("the events: start, plan, three passes, done",
      names[0] == "start" and names[1] == "plan_loaded" and names.count("pass_start") == 3 and
      names.count("pass_end") == 3 and names[-2:] == ["plan_done", "stop"], names)
loaded = events[1]
check("plan_loaded: four lines for HOME", loaded.get("passes") == 4 and loaded.get("station") == "HOME", loaded)
skipped = [e for e in events if e["event"] == "pass_skipped"]
check("the unknown satellite skipped with a reason", len(skipped) == 1 and skipped[0]["norad_id"] == 99999 and
      "99999" in skipped[0]["why"], skipped)
lost = [e for e in events if e["event"] == "daemon_lost" and e["device"] == "rotator"]
back = [e for e in events if e["event"] == "daemon_back" and e["device"] == "rotator" and not e["first"]]
check("the rotator daemon lost and back during the second pass",
      len(lost) == 1 and len(back) == 1 and passes[1][0] <= parse_time(lost[0]["time_utc"]) <=
      parse_time(back[0]["time_utc"]) <= passes[1][1], [e for e in events if e["event"].startswith("daemon")])
ends = [e for e in events if e["event"] == "pass_end"]
check("pass_end says what was sent", all(e["positions_sent"] > 10 and e["downlink_hz"] and
                                         isinstance(e["worst_error_deg"], float) and
                                         e["then"] == "park" for e in ends), ends)
starts = [e for e in events if e["event"] == "pass_start"]
check("pass_start at each AOS", [parse_time(e["time_utc"]) - p[0] for e, p in zip(starts, passes)] ==
      [0] * 3 or all(0 <= parse_time(e["time_utc"]) - p[0] <= 2 for e, p in zip(starts, passes)), starts)

# The rotator's commands on the station's clock.
cmds = []
for t, line in rot_relay.commands("P"):
    _, az, el = line.split()
    cmds.append((sim_of(t0, t), float(az), float(el)))
check("the rotator was commanded", len(cmds) > 50, len(cmds))
outside = [c for c in cmds if not (LIMITS[0] <= c[1] <= LIMITS[1] and 0 <= c[2] <= LIMITS[2])]
check("every rotator command inside the limits", not outside, outside[:5])
SLACK = 2.0  # seconds of the station's clock: the relay's timing
for k, ((aos, los, norad), track) in enumerate(zip(passes, tracks)):
    during = [c for c in cmds if aos + SLACK < c[0] < los - SLACK]
    worst = max((min(separation(c[1], c[2], a, e) for a, e in track) for c in during), default=99)
    check("pass %d: every command on the track within 0.5 degrees (worst %.3f)" % (k + 1, worst),
          len(during) > 10 and worst <= 0.5, len(during))
    before = [c for c in cmds if c[0] < aos - SLACK and (k == 0 or c[0] > passes[k - 1][1])]
    rise_az, rise_el = track[0]
    to_rise = [c for c in before if c[2] == 0 and az_dist(c[1], rise_az) < 0.5]
    # From the park position at the rates: the slower axis decides.
    turn = max(abs(PARK[1] - 0) / SLEW, min(abs(to_rise[0][1] - PARK[0]), 360) / SLEW) if to_rise else 0
    check("pass %d: the turn to the rise point sent in time (%.0f s before AOS, the turn takes %.0f s)" %
          (k + 1, aos - to_rise[0][0] if to_rise else -1, turn),
          bool(to_rise) and to_rise[0][0] <= aos - turn, before[-3:])
    # The first command that is no longer on the track is the park position.
    after = [c for c in cmds if los - SLACK < c[0] < (passes[k + 1][0] if k + 1 < len(passes) else 1e12)]
    off = [c for c in after if min(separation(c[1], c[2], a, e) for a, e in track[-8:]) > 0.5]
    check("pass %d: parked after LOS" % (k + 1), bool(off) and (off[0][1], off[0][2]) == PARK and
          off[0][0] >= los - SLACK, after[:4])
check("commands again after the daemon's restart",
      any(aos < sim_of(t0, back_at) < c[0] < los for c in cmds for aos, los, _ in [passes[1]]))
# The radio: tuned only during passes, near the nominal frequencies: the ISS
# on 145.800, AO-91's transponder at the middle of its downlink passband and
# the uplink that answers it (inverting: 146.000 - 0.050).
nominal = {25544: 145800000, 43017: 435850000}
nominal_up = {43017: 145950000}
SHIFT = 8 / 299792.458  # the most a low orbit's Doppler shift can be, relative
bad = []
for letter, table in (("F", nominal), ("I", nominal_up)):
    sent = [(sim_of(t0, t), int(l.split()[-1])) for t, l in rig_relay.commands(letter)]
    for t, hz in sent:
        inside = [p for p in passes if p[0] - SLACK <= t <= p[1] + SLACK]
        if not inside or inside[0][2] not in table or abs(hz - table[inside[0][2]]) > table[inside[0][2]] * SHIFT:
            bad.append((letter, iso(t), hz))
    per_pass = [len([1 for t, _ in sent if p[0] - SLACK <= t <= p[1] + SLACK]) for p in passes]
    want = [p[2] in table for p in passes]
    check("the radio's %s commands in the passes that have them" % letter,
          all((n > 10) == w for n, w in zip(per_pass, want)), per_pass)
check("the radio tuned during the passes only, on the Doppler-shifted frequencies", not bad, bad[:5])
ups = [(sim_of(t0, t), int(l.split()[-1])) for t, l in rig_relay.commands("I")]
downs = [(sim_of(t0, t), int(l.split()[-1])) for t, l in rig_relay.commands("F")]
# Inverting: as the downlink heard falls (the satellite recedes), the uplink sent rises.
ao = [p for p in passes if p[2] == 43017][0]
d_ao = [hz for t, hz in downs if ao[0] <= t <= ao[1]]
u_ao = [hz for t, hz in ups if ao[0] <= t <= ao[1]]
check("the transponder's uplink follows its downlink: Doppler both ways",
      len(d_ao) > 10 and len(u_ao) > 10 and d_ao[0] > d_ao[-1] and u_ao[0] < u_ao[-1], (d_ao[:2], u_ao[:2]))
with open(os.path.join(data, "ZORP.STATUS")) as f:
    st = json.load(f)
check("status at the end: stopped, parked", st.get("state") == "stopped" and st.get("commanded") ==
      {"az": PARK[0], "el": PARK[1]}, st)
check("the lock is gone", not os.path.exists(os.path.join(data, "ZORP.LOCK")))

# SIGTERM in the middle of a pass, with a stale lock in the folder.
dead = subprocess.Popen(["true"])
dead.wait()
with open(os.path.join(data, "ZORP.LOCK"), "w") as f:
    f.write("%d\n" % dead.pid)
rot, rig = Daemon("rotctld"), Daemon("rigctld")
rot_relay, rig_relay = Relay(rot.port), Relay(rig.port)
common[common.index("--rotator") + 1] = "127.0.0.1:%d" % rot_relay.port
common[common.index("--radio") + 1] = "127.0.0.1:%d" % rig_relay.port
start_sim = passes[0][0] - 30
try:
    runner = Station(common + ["--plan", plan, "--clock", iso(start_sim)])
    station = runner.proc
    t0 = runner.started()
    time.sleep((passes[0][0] + 240 - start_sim) / RATE)
    station.send_signal(signal.SIGTERM)
    out, err = runner.finish(30)
finally:
    rot.stop()
    rig.stop()
# It ends by the signal itself, as every mode does: status 143 in the shell.
check("SIGTERM: ends by SIGTERM (143)", station.returncode == -signal.SIGTERM, (station.returncode, err))
events = [json.loads(l) for l in out.splitlines() if l.strip()]
check("SIGTERM: the stale lock taken over", "taken over" in events[0].get("note", ""), events[0])
check("SIGTERM: the pass ended, the last line says so",
      events[-1]["event"] == "stop" and events[-1].get("signal") == "SIGTERM" and
      events[-2]["event"] == "pass_end", [e["event"] for e in events[-4:]])
last = rot_relay.commands("P")
check("SIGTERM: the rotator parked last", bool(last) and last[-1][1] == "P %.2f %.2f" % PARK, last[-3:])
check("SIGTERM: the lock is gone", not os.path.exists(os.path.join(data, "ZORP.LOCK")))

require.finish(failed)
