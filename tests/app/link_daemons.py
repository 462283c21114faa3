"""hamlib's dummy daemons (rotctld -m 1, rigctld -m 1) on 127.0.0.1 at free
ports for the link checks: the rotator's commands read from its -vvvv log
(the dummy slews too slowly to wait for), the radio asked with a new
connection per question."""
import re
import socket
import subprocess
import time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Daemon:
    def __init__(self, kind, log, extra=()):
        self.port = free_port()
        args = [kind, "-m", "1", "-T", "127.0.0.1", "-t", str(self.port), *extra]
        if kind == "rotctld":
            args.append("-vvvv")
        self.log = log
        self.proc = subprocess.Popen(args, stdout=open(log, "w"), stderr=subprocess.STDOUT)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise RuntimeError(kind + " did not come up")

    def ask(self, command):
        # rigctld 4.5 can drop a connection that opens just as the one before
        # closes (the daemon's doing): ask again.
        for attempt in range(3):
            try:
                return self.ask_once(command)
            except ConnectionError:
                if attempt == 2:
                    raise
                print("     (the daemon dropped the question %r; asked again)" % command)
                time.sleep(0.2)

    def ask_once(self, command):
        # The answer's first bytes may take a while on a loaded machine (up
        # to 5 s); the rest follows at once, so half a second of quiet ends it.
        s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        s.sendall(command.encode() + b"\n")
        data = b""
        try:
            while True:
                chunk = s.recv(1000)
                if not chunk:
                    break
                data += chunk
                s.settimeout(0.5)
        except socket.timeout:
            pass
        s.close()
        if not data:
            raise ConnectionError("no answer to %r" % command)
        return data.decode().split()

    def positions(self):
        text = open(self.log, errors="replace").read()
        return [(float(a), float(e))
                for a, e in re.findall(r"rot_set_position called az=(-?[\d.]+) el=(-?[\d.]+)", text)]

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
