"""Whole-process figures of the link against hostile rotator daemons on
127.0.0.1: the wall time and peak resident memory of a scripted run of real
-time tracking (--rotator, 30 or 300 readings) while the daemon sends

  lines   2 MiB of empty lines at each connection, then nothing;
  bytes   'x' without a newline as fast as it is taken.

Run as: python3 bench/link_flood_bench.py ZORP90 SOURCE_DIR [TIMEOUT_S]
(needs GNU time, /usr/bin/time, Debian package time)
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

if not os.path.exists("/usr/bin/time"):
    sys.exit("GNU time (/usr/bin/time, Debian package time) is needed")

Z, SRC = sys.argv[1], sys.argv[2]
TIMEOUT = float(sys.argv[3]) if len(sys.argv) > 3 else 120


def flood(mode):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(8)

    def serve(c):
        try:
            if mode == "lines":
                c.sendall(b"\n" * (2 << 20))
                while c.recv(4096):
                    pass
            else:
                chunk = b"x" * (4 << 20)
                while True:
                    c.sendall(chunk)
        except OSError:
            pass
        c.close()

    def accept():
        while True:
            try:
                c, _ = s.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(c,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return s


tmp = tempfile.mkdtemp()
try:
    d = os.path.join(tmp, "data")
    shutil.copytree(os.path.join(SRC, "sample"), d)
    for mode, steps in (("lines", 30), ("bytes", 300)):
        server = flood(mode)
        keys = os.path.join(tmp, "keys")
        open(keys, "w").write("R<Idle %d>" % steps)
        start = time.time()
        # GNU time measures the program alone (a fork of this script would
        # count the script's own memory).
        rss_file = os.path.join(tmp, "rss")
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_file, Z, "-C", d, "--keys", keys, "--clock", "01-21-2018 00:41:00", "--clock-step", "1",
                              "--rotator", "127.0.0.1:%d" % server.getsockname()[1], "--track", "ISS"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        timer = threading.Timer(TIMEOUT, p.kill)
        timer.start()
        err = p.stderr.read().decode(errors="replace")
        status = p.wait()
        timer.cancel()
        wall = time.time() - start
        killed = status < 0
        rss = open(rss_file).read().split()[-1] if os.path.exists(rss_file) else "?"
        print("%-5s %3d readings: %s, peak RSS %s KiB, %d lines on standard error" % (
            mode, steps, ("killed after %.0f s" % wall) if killed else "%.2f s, status %d" % (wall, status), rss,
            err.count("\n")))
        server.close()
finally:
    shutil.rmtree(tmp, ignore_errors=True)
