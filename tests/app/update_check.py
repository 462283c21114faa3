"""`zorp90 update` against real servers on 127.0.0.1: an HTTP server and an
HTTPS server with a self-signed certificate made here with openssl (trusted
through --cacert). A table of responses (200, 304, 404, 500, a redirect, a
server slower than --timeout, a truncated body, an HTML page, a body past
--max-size, a transmitter list of another shape, an empty list); after each
failing one every file of the data folder is byte for byte what it was.
Then a proxy from the environment, the catalogue's merge, the refresh of ZORP.TLE,
--watch and file://.

Run as: python3 update_check.py ZORP90 SOURCE_DIR   (exit 77: a tool is missing)
"""
import hashlib
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time

Z, SRC = sys.argv[1], sys.argv[2]
SAMPLE = os.path.join(SRC, "sample")
CATALOGUE = os.path.join(SRC, "tests", "formats", "fixtures", "catalogue-2018.tle")
failed = False


sys.path.insert(0, os.path.join(SRC, "tests"))
import require  # noqa: E402

require.module("sgp4.api", "python3-sgp4")
require.program("openssl", "openssl")
from sgp4.api import Satrec  # noqa: E402
from sgp4.exporter import export_omm  # noqa: E402


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:800]))
    if not ok:
        failed = True


# ---- The element sets and transmitters served ------------------------------------

def omm_records(path):
    lines = open(path).read().splitlines()
    out = []
    for i in range(0, len(lines) - 2, 3):
        sat = Satrec.twoline2rv(lines[i + 1], lines[i + 2])
        r = export_omm(sat, lines[i].strip())
        # Back to the decimals of the element lines: the same numbers they hold.
        for key in ("INCLINATION", "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY"):
            r[key] = round(r[key], 4)
        r["ECCENTRICITY"] = round(r["ECCENTRICITY"], 7)
        r["MEAN_MOTION"] = round(r["MEAN_MOTION"], 8)
        r["MEAN_MOTION_DOT"] = round(r["MEAN_MOTION_DOT"], 8)
        for key in ("BSTAR", "MEAN_MOTION_DDOT"):
            r[key] = float("%.4e" % r[key])
        out.append(r)
    return out


CATALOGUE_OMM = json.dumps(omm_records(CATALOGUE)).encode()
SAMPLE_OMM = json.dumps(omm_records(os.path.join(SAMPLE, "ZORP.TLE"))).encode()
AO91 = next(r for r in omm_records(CATALOGUE) if r["OBJECT_NAME"] == "FOX-1B (AO-91)")
TRANSMITTERS = json.dumps([
    {"uuid": "fox1b-fm", "description": "Mode U/V FM", "alive": True, "type": "Transceiver",
     "uplink_low": 435250000, "uplink_high": None, "downlink_low": 145960000, "downlink_high": None,
     "mode": "FM", "invert": False, "norad_cat_id": 43017, "status": "active"},
    {"uuid": "ao7-b", "description": "Mode B linear transponder", "alive": True, "type": "Transponder",
     "uplink_low": 432125000, "uplink_high": 432175000, "downlink_low": 145925000, "downlink_high": 145975000,
     "mode": "USB", "invert": True, "norad_cat_id": 7530, "status": "active"},
]).encode()
HTML = b"<!DOCTYPE html>\n<html><head><title>503</title></head><body>Service unavailable</body></html>\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    hits = {}
    proxied = []

    def log_message(self, *a):
        pass

    def send(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if not any(k == "Content-Length" for k, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path.startswith("http://"):  # asked as a proxy: the absolute URL
            Handler.proxied.append(self.path)
            path = "/" + path.split("/", 3)[3]
        Handler.hits[path] = Handler.hits.get(path, 0) + 1
        etag = '"v1-%s"' % path.strip("/")
        modified = "Sun, 20 Dec 2026 12:00:00 GMT"
        if path in ("/catalogue.json", "/sample.json", "/tx.json"):
            if self.headers.get("If-None-Match") == etag or self.headers.get("If-Modified-Since") == modified:
                self.send(304, b"", [("ETag", etag), ("Content-Length", "0")])
                return
            body = {"/catalogue.json": CATALOGUE_OMM, "/sample.json": SAMPLE_OMM, "/tx.json": TRANSMITTERS}[path]
            self.send(200, body, [("ETag", etag), ("Last-Modified", modified), ("Content-Type", "application/json")])
        elif path == "/ao91-newer.json":
            r = dict(AO91)
            r["EPOCH"] = "2018-02-01T00:00:00.000000"
            r["MEAN_ANOMALY"] = 123.4567
            self.send(200, json.dumps([r]).encode(), [("Content-Type", "application/json")])
        elif path == "/ao91-older.json":
            r = dict(AO91)
            r["EPOCH"] = "2017-12-01T00:00:00.000000"
            self.send(200, json.dumps([r]).encode(), [("Content-Type", "application/json")])
        elif path == "/odd-etag":  # bytes that are no UTF-8 in the validators
            self.send(200, SAMPLE_OMM, [("ETag", '"\xff\xfe"'), ("Last-Modified", "\xe9t\xe9")])
        elif path == "/missing":
            self.send(404, b"Not found\n")
        elif path == "/broken":
            self.send(500, b"Internal error\n")
        elif path == "/moved":
            self.send(302, b"", [("Location", "/sample.json")])
        elif path == "/to-plain":  # from HTTPS down to HTTP
            self.send(302, b"", [("Location", Handler.plain + "/sample.json")])
        elif path == "/loop":
            self.send(302, b"", [("Location", "/loop")])
        elif path == "/slow":
            time.sleep(3)
            self.send(200, SAMPLE_OMM)
        elif path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", str(len(SAMPLE_OMM)))
            self.end_headers()
            self.wfile.write(SAMPLE_OMM[: len(SAMPLE_OMM) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/cut-json":  # no length given: the end of the connection ends it
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(SAMPLE_OMM[: len(SAMPLE_OMM) // 2])
            self.close_connection = True
        elif path == "/trickle":  # the sample in pieces over about 1.5 s
            self.send_response(200)
            self.send_header("Content-Length", str(len(SAMPLE_OMM)))
            self.end_headers()
            step = len(SAMPLE_OMM) // 10 + 1
            for i in range(0, len(SAMPLE_OMM), step):
                self.wfile.write(SAMPLE_OMM[i:i + step])
                self.wfile.flush()
                time.sleep(0.15)
        elif path == "/html":
            self.send(200, HTML, [("Content-Type", "text/html")])
        elif path == "/big":
            self.send(200, SAMPLE_OMM)
        elif path == "/tx-other":
            self.send(200, json.dumps([{"id": 1, "name": "not a transmitter"}]).encode())
        elif path == "/empty":
            self.send(200, b"[]")
        else:
            self.send(404, b"")


def serve(context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.handle_error = lambda request, address: None  # a client that gave up (the timeout cases)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


work = tempfile.mkdtemp(prefix="zorp-update-")
try:
    # A self-signed certificate for 127.0.0.1, made now.
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                           "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                           "-keyout", key, "-out", cert], capture_output=True)
    if made.returncode != 0:
        check("openssl makes a self-signed certificate", False, made.stderr.decode()[:400])
        sys.exit(1)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    plain, tls = serve(), serve(context)
    HTTP = "http://127.0.0.1:%d" % plain.server_address[1]
    HTTPS = "https://127.0.0.1:%d" % tls.server_address[1]
    Handler.plain = HTTP
    # No proxy between the program and the servers here.
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}

    def run(folder, *args):
        p = subprocess.run([Z, "update", "-C", folder, *args], capture_output=True, text=True, env=env,
                           timeout=60, stdin=subprocess.DEVNULL)
        return p.returncode, p.stdout, p.stderr

    def fresh(name):
        d = os.path.join(work, name)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for f in ("ZORP.TLE", "ZORPGRND.DAT"):
            shutil.copy(os.path.join(SAMPLE, f), d)
        return d

    def snapshot(d):
        return {f: hashlib.sha256(open(os.path.join(d, f), "rb").read()).hexdigest() for f in sorted(os.listdir(d))}

    # A folder after a good update: the catalogue, the transmitters, the state.
    base = fresh("base")
    rc, out, err = run(base, HTTP + "/sample.json", HTTPS + "/tx.json", "--cacert", cert)
    check("a first update fetches over HTTP and HTTPS", rc == 0, (rc, out, err))
    check("  the catalogue holds the 17 sets", "catalogue.tle: 17 element sets (17 new)" in out, out)
    check("  the transmitters are written", "transmitters.json: 2 transmitters" in out, out)
    check("  no progress line when standard error is not a terminal", "\r" not in err and "/s" not in err, err)

    # A port nobody listens on: bound, then closed.
    import socket
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    CLOSED_PORT = probe.getsockname()[1]
    probe.close()

    # The table: each response once, on a copy of that folder.
    cases = [
        # name, URL, extra options, exit status, words of the message, files unchanged
        ("200", HTTP + "/catalogue.json", [], 0, "979 element sets (OMM JSON)", False),
        ("304 not modified", HTTP + "/sample.json", [], 0, "not modified", True),
        ("304 over HTTPS", HTTPS + "/tx.json", ["--cacert", cert], 0, "not modified", True),
        ("validators that are no UTF-8", HTTP + "/odd-etag", [], 0, "17 element sets", False),
        ("404", HTTP + "/missing", [], 1, "HTTP 404; the old files are kept", True),
        ("500", HTTP + "/broken", [], 1, "HTTP 500; the old files are kept", True),
        ("a redirect", HTTP + "/moved", [], 0, "17 element sets", False),
        ("endless redirects", HTTP + "/loop", [], 1, "more than 5 redirects", True),
        ("a redirect from HTTPS to HTTP", HTTPS + "/to-plain", ["--cacert", cert], 1, "a protocol not allowed here", True),
        ("a slow server", HTTP + "/slow", ["--timeout", "1"], 1, "timed out after 1 s", True),
        ("a truncated body", HTTP + "/truncated", [], 1, "truncated", True),
        ("a body cut short without a length", HTTP + "/cut-json", [], 1, "not element sets", True),
        ("an HTML page", HTTP + "/html", [], 1, "an HTML page; the old files are kept", True),
        ("a body past the size limit", HTTP + "/big", ["--max-size", "1K"], 1, "larger than the size limit of 1024 bytes", True),
        ("an empty list", HTTP + "/empty", [], 1, "an empty list", True),
        ("HTTPS without the certificate", HTTPS + "/catalogue.json", [], 1, "certificate", True),
        ("nothing listening", "http://127.0.0.1:%d/x" % CLOSED_PORT, ["--connect-timeout", "2"], 1, "127.0.0.1", True),
    ]
    for name, url, extra, status, words, unchanged in cases:
        d = os.path.join(work, "case")
        shutil.rmtree(d, ignore_errors=True)
        shutil.copytree(base, d)
        before = snapshot(d)
        started = time.monotonic()
        rc, out, err = run(d, url, *extra)
        took = time.monotonic() - started
        check(name + ": status %d" % status, rc == status, (rc, out, err))
        check(name + ": says so", words in out + err, out + err)
        if unchanged:
            check(name + ": every file byte-identical", snapshot(d) == before, (out, err))
        if url.endswith("/sample.json") and status == 0:
            check(name + ": nothing transferred", "element sets" not in out, out)
        if name == "a slow server":
            check(name + ": gives up at the timeout", took < 2.9, took)

    # A transmitter list of another shape, as ZORP.SRC names it.
    d = os.path.join(work, "case")
    shutil.rmtree(d)
    shutil.copytree(base, d)
    with open(os.path.join(d, "ZORP.SRC"), "w") as f:
        f.write("# test\n%s/tx-other transmitters Other shape\n%s/missing elements Gone\n" % (HTTP, HTTP))
    before = snapshot(d)
    rc, out, err = run(d)
    check("a transmitter list of another shape: status 1", rc == 1, (rc, out, err))
    check("  names the source and the reason",
          "Other shape: JSON of another shape (entry 1 has no \"uuid\"), not a transmitter list" in err, err)
    check("  and the other failing source", "Gone: HTTP 404" in err, err)
    check("  every file byte-identical", snapshot(d) == before)

    # A proxy from the environment (libcurl reads http_proxy): the server
    # here answers as the proxy; the URL's own port 1 is closed, so only a
    # request through the proxy can succeed.
    d = fresh("proxy")
    p = subprocess.run([Z, "update", "-C", d, "http://127.0.0.1:1/sample.json"], capture_output=True, text=True,
                       env=dict(env, http_proxy=HTTP), timeout=60, stdin=subprocess.DEVNULL)
    check("http_proxy is used", p.returncode == 0 and Handler.proxied == ["http://127.0.0.1:1/sample.json"],
          (p.returncode, p.stderr, Handler.proxied))

    # One good and one bad source: the good one is used, the status is 1.
    with open(os.path.join(d, "ZORP.SRC"), "w") as f:
        f.write("%s/missing elements Gone\n%s/catalogue.json elements Everything\n" % (HTTP, HTTP))
    rc, out, err = run(d)
    check("one source failing: status 1", rc == 1, (rc, out, err))
    check("  the other is still used", "catalogue.tle: 979 element sets" in out, out)

    # The newest set of each number wins, whichever comes last.
    rc, out, err = run(d, HTTP + "/ao91-older.json")
    text = open(os.path.join(d, "catalogue.tle")).read()
    check("an older set does not replace a newer one", rc == 0 and "43017U 17073E   18" in text, (rc, err))
    rc, out, err = run(d, HTTP + "/ao91-newer.json")
    text = open(os.path.join(d, "catalogue.tle")).read()
    check("a newer set replaces the old one", rc == 0 and "43017U 17073E   18032.00000000" in text,
          [l for l in text.splitlines() if "43017" in l])
    check("  the catalogue keeps its 979 sets", "979 element sets (0 new)" in out, out)

    # ZORP.TLE: refreshed in place, in its order under its own names.
    d = fresh("refresh")
    with open(os.path.join(SRC, "tests", "formats", "fixtures", "refresh-3.tle"), "rb") as f:
        old = f.read()
    with open(os.path.join(d, "ZORP.TLE"), "wb") as f:
        f.write(old)
    rc, out, err = run(d, HTTP + "/catalogue.json")
    new = open(os.path.join(d, "ZORP.TLE"), "rb").read()
    check("the refresh: status 0", rc == 0, (rc, out, err))
    check("  says what it renewed", "ZORP.TLE: 1 of 3 sets renewed" in out, out)
    check("  names the set not found", "not in the catalogue: NOT IN THE CATALOGUE" in err, err)
    check("  the names, the order and the rest are kept",
          new == old.replace(b"18015.00000000 -.00000031  00000-0  83259-4 0  9994",
                             b"18020.92882759 -.00000031  00000-0  83259-4 0  9990"), new[:300])

    # --watch: ZORP.TLE chosen from the catalogue.
    rc, out, err = run(d, "--watch", "AO-91", "ISS", "NOAA 19")
    sets = open(os.path.join(d, "ZORP.TLE")).read().splitlines()
    check("--watch writes the sets named", rc == 0 and sets[0::3] == ["FOX-1B (AO-91)", "ISS (ZARYA)", "NOAA 19"],
          (rc, err, sets[0::3]))
    before = snapshot(d)
    rc, out, err = run(d, "--watch", "SL-16 R/B")
    check("--watch of more than 17: status 2, ZORP.TLE kept",
          rc == 2 and "at most 17" in err and snapshot(d) == before, (rc, err))
    rc, out, err = run(d, "--watch", "FOX")
    check("--watch of an ambiguous name lists the candidates", rc == 2 and "FOX-1B (AO-91)" in err, (rc, err))

    # file:// for an offline mirror.
    mirror = os.path.join(work, "mirror.json")
    with open(mirror, "wb") as f:
        f.write(SAMPLE_OMM)
    d = fresh("mirror")
    rc, out, err = run(d, "file://" + mirror)
    check("file:// works", rc == 0 and "17 element sets (OMM JSON)" in out, (rc, out, err))
    rc, out, err = run(d, "ftp://127.0.0.1/x")
    check("another scheme is a usage error", rc == 2 and "not an http, https or file URL" in err, (rc, err))
    rc, out, err = run(d, "--max-size", "lots")
    check("a bad --max-size is a usage error", rc == 2 and "see zorp90 update --help" in err, (rc, err))
    os.remove(os.path.join(d, "ZORP.SRC")) if os.path.exists(os.path.join(d, "ZORP.SRC")) else None
    rc, out, err = run(d)
    check("no ZORP.SRC and no URL: status 1 and why", rc == 1 and "ZORP.SRC" in err, (rc, err))

    # On a terminal, a progress line (bytes and rate) on standard error.
    import pty
    d = fresh("progress")
    master, slave = pty.openpty()
    p = subprocess.Popen([Z, "update", "-C", d, HTTP + "/trickle"], stdout=subprocess.PIPE, stderr=slave,
                         stdin=subprocess.DEVNULL, env=env)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    p.wait(timeout=30)
    os.close(master)
    check("a progress line on a terminal", p.returncode == 0 and b"\r" in seen and (b" B/s" in seen or b"kB/s" in seen),
          (p.returncode, seen[-300:]))

    # The time for the 979 sets as OMM JSON (printed for the notes; no limit here).
    d = fresh("timing")
    started = time.monotonic()
    rc, out, err = run(d, HTTP + "/catalogue.json")
    print("info the 979-set catalogue as OMM JSON (%d bytes) updated in %.3f s" %
          (len(CATALOGUE_OMM), time.monotonic() - started))
    check("the timing run worked", rc == 0, (rc, err))
finally:
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failed else 0)
