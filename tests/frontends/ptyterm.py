"""A pseudo-terminal for zorp90's terminal tests: runs the program on a real
pty, answers the terminal questions the way a chosen terminal would (sixel,
kitty or none), keeps the text screen with pyte and collects the images the
program sends (sixel: decoded by sixel2png; kitty: the base64 PNG payload),
pasted at their cells into a picture of the window.
"""

import base64
import fcntl
import io
import os
import pty
import re
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

import pyte
from PIL import Image

ESC = b"\x1b"
DA1_QUERY = re.compile(rb"\x1b\[0?c")


class ImageEvent:
    def __init__(self, kind, t, row, col, data, keys=None):
        self.kind = kind  # "sixel", "kitty", "kitty-delete"
        self.t = t
        self.row, self.col = row, col
        self.data = data  # the whole sequence (sixel) or the decoded payload (kitty)
        self.keys = keys or {}
        self.frame = None  # index of the frame (save ... restore of the cursor)
        self.image = None  # decoded


class Terminal:
    """answer: "sixel", "kitty" or "none"; cell: (width, height) pixels;
    pixels_in_winsize: the window size in pixels through TIOCGWINSZ, else
    only through CSI 14 t / 16 t."""

    def __init__(self, argv, answer="none", cols=80, rows=25, cell=(10, 20), pixels_in_winsize=False, env=None,
                 workdir=None, answer_delay=0.0):
        self.answer = answer
        self.answer_delay = answer_delay  # seconds before each answer goes out
        self.due = []  # (time, bytes) of answers held back
        self.cols, self.rows = cols, rows
        self.cell = cell
        self.raw = bytearray()  # everything the program wrote
        self.pending = b""
        self.events = []
        self.queries = []  # (time, kind)
        self.frames = 0  # save-cursor groups seen
        self.in_frame = False
        self.frame_bytes = []  # bytes of images per frame
        self.frame_times = []
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.kitty_chunks = None
        self.status = None
        xpix, ypix = (cols * cell[0], rows * cell[1]) if pixels_in_winsize else (0, 0)
        winsize = struct.pack("HHHH", rows, cols, xpix, ypix)
        full_env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": workdir or "/tmp"}
        full_env.update(env or {})
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, winsize)
                if workdir:
                    os.chdir(workdir)
                os.execve(argv[0], argv, {k: v for k, v in full_env.items() if v is not None})
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.start = time.monotonic()

    # ---- input and output -------------------------------------------------
    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        os.write(self.fd, data)

    def pump(self, timeout=0.05):
        """Reads what the program wrote within timeout; False at its end."""
        now = time.monotonic()
        while self.due and self.due[0][0] <= now:
            os.write(self.fd, self.due.pop(0)[1])
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            return False
        self.raw += chunk
        self._process(chunk)
        return True

    def wait(self, predicate, timeout):
        """Pumps until predicate() holds; False when the time ran out."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if predicate():
                return True
            if not self.pump(0.05):
                return predicate()
        return predicate()

    def wait_text(self, text, timeout=20):
        return self.wait(lambda: text in self.text(), timeout)

    def settle(self, quiet=1.0, timeout=20):
        """Pumps until the program has written nothing for `quiet` seconds."""
        end = time.monotonic() + timeout
        last = len(self.raw)
        last_change = time.monotonic()
        while time.monotonic() < end:
            self.pump(0.05)
            if len(self.raw) != last:
                last = len(self.raw)
                last_change = time.monotonic()
            elif time.monotonic() - last_change >= quiet:
                return True
        return False

    def finish(self, timeout=20):
        """Waits for the program's end; its exit status (or -signal)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.pump(0.05):
                break
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(st)
                while self.pump(0.05):
                    pass
                return self.status
        pid, st = os.waitpid(self.pid, os.WNOHANG)
        if not pid:
            os.kill(self.pid, signal.SIGKILL)
            pid, st = os.waitpid(self.pid, 0)
        self.status = os.waitstatus_to_exitcode(st)
        return self.status

    def text(self):
        return "\n".join(self.screen.display)

    # ---- the stream -----------------------------------------------------------
    def _answer(self, query):
        cw, ch = self.cell
        reply = b""
        if query == "da1" and self.answer != "none":
            reply = b"\x1b[?62;4;22c" if self.answer == "sixel" else b"\x1b[?62;22c"
        elif query == "cell" and self.answer != "none":
            reply = b"\x1b[6;%d;%dt" % (ch, cw)
        elif query == "area" and self.answer != "none":
            reply = b"\x1b[4;%d;%dt" % (self.rows * ch, self.cols * cw)
        elif query == "kitty" and self.answer == "kitty":
            reply = b"\x1b_Gi=31;OK\x1b\\"
        if reply and self.answer_delay > 0:
            self.due.append((time.monotonic() + self.answer_delay, reply))
        elif reply:
            self.send(reply)

    def _process(self, chunk):
        data = self.pending + chunk
        self.pending = b""
        pos = 0
        text_start = 0
        n = len(data)
        while True:
            i = data.find(ESC, pos)
            if i < 0 or i + 1 >= n:
                if i >= 0:  # a lone ESC at the end: wait for what follows
                    self.stream.feed(bytes(data[text_start:i]))
                    self.pending = bytes(data[i:])
                    return
                self.stream.feed(bytes(data[text_start:]))
                return
            kind = data[i + 1:i + 2]
            if kind in (b"P", b"_"):
                end = data.find(b"\x1b\\", i + 2)
                if end < 0:
                    self.stream.feed(bytes(data[text_start:i]))
                    self.pending = bytes(data[i:])
                    return
                self.stream.feed(bytes(data[text_start:i]))
                seq = bytes(data[i:end + 2])
                if kind == b"P":
                    self._sixel(seq)
                else:
                    self._apc(seq)
                pos = text_start = end + 2
                continue
            if kind == b"[":
                j = i + 2
                while j < n and not (0x40 <= data[j] <= 0x7E):
                    j += 1
                if j >= n:
                    self.stream.feed(bytes(data[text_start:i]))
                    self.pending = bytes(data[i:])
                    return
                seq = bytes(data[i:j + 1])
                if DA1_QUERY.fullmatch(seq):
                    self.stream.feed(bytes(data[text_start:i]))
                    self.queries.append((time.monotonic(), "da1"))
                    self._answer("da1")
                    pos = text_start = j + 1
                    continue
                if seq in (b"\x1b[16t", b"\x1b[14t"):
                    self.stream.feed(bytes(data[text_start:i]))
                    q = "cell" if seq == b"\x1b[16t" else "area"
                    self.queries.append((time.monotonic(), q))
                    self._answer(q)
                    pos = text_start = j + 1
                    continue
                pos = j + 1
                continue
            if kind == b"7":
                self.in_frame = True
                self.frame_bytes.append(0)
                self.frame_times.append(time.monotonic())
            elif kind == b"8" and self.in_frame:
                self.in_frame = False
                self.frames += 1
            pos = i + 2

    def _cursor(self):
        return self.screen.cursor.y, self.screen.cursor.x

    def _count(self, seq):
        if self.in_frame and self.frame_bytes:
            self.frame_bytes[-1] += len(seq)

    def _sixel(self, seq):
        row, col = self._cursor()
        ev = ImageEvent("sixel", time.monotonic(), row, col, seq)
        ev.frame = len(self.frame_bytes) - 1
        self._count(seq)
        self.events.append(ev)

    def _apc(self, seq):
        self._count(seq)
        body = seq[2:-2]
        if not body.startswith(b"G"):
            return
        head, _, payload = body[1:].partition(b";")
        keys = dict(kv.split(b"=", 1) for kv in head.split(b",") if b"=" in kv)
        keys = {k.decode(): v.decode() for k, v in keys.items()}
        if keys.get("a") == "q":
            self.queries.append((time.monotonic(), "kitty"))
            self._answer("kitty")
            return
        if keys.get("a") == "d":
            row, col = self._cursor()
            self.events.append(ImageEvent("kitty-delete", time.monotonic(), row, col, b"", keys))
            return
        if self.kitty_chunks is None:
            self.kitty_chunks = (keys, [])
        self.kitty_chunks[1].append(payload)
        if keys.get("m", "0") == "0":
            first, parts = self.kitty_chunks
            self.kitty_chunks = None
            row, col = self._cursor()
            ev = ImageEvent("kitty", time.monotonic(), row, col, base64.b64decode(b"".join(parts)), first)
            ev.frame = len(self.frame_bytes) - 1
            self.events.append(ev)

    # ---- pictures --------------------------------------------------------------
    def decode(self, ev):
        """The image of an event as RGB, cut to its declared size."""
        if ev.image is None:
            ev.image = self._decode(ev)
        return ev.image

    def _decode(self, ev):
        if ev.kind == "kitty":
            return Image.open(io.BytesIO(ev.data)).convert("RGB")
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "in.six"), os.path.join(d, "out.png")
            with open(src, "wb") as f:
                f.write(ev.data)
            subprocess.run(["sixel2png", "-i", src, "-o", dst], check=True, capture_output=True, timeout=60)
            img = Image.open(dst).convert("RGB")
        m = re.search(rb'"(\d+);(\d+);(\d+);(\d+)', ev.data)
        if m:
            w, h = int(m.group(3)), int(m.group(4))
            if img.size[0] < w or img.size[1] < h:
                raise AssertionError("sixel2png gave %s for a %dx%d image" % (img.size, w, h))
            img = img.crop((0, 0, w, h))
        return img

    def picture(self, events=None):
        """The window's pixels after the given image events (default: all):
        each image pasted at its cell; a kitty delete blanks the window."""
        cw, ch = self.cell
        canvas = Image.new("RGB", (self.cols * cw, self.rows * ch))
        for ev in self.events if events is None else events:
            if ev.kind == "kitty-delete":
                canvas = Image.new("RGB", canvas.size)
                continue
            img = self.decode(ev)
            x = ev.col * cw + int(ev.keys.get("X", 0))
            y = ev.row * ch + int(ev.keys.get("Y", 0))
            canvas.paste(img, (x, y))
        return canvas

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        try:
            os.close(self.fd)
        except OSError:
            pass


def read_pbm(path):
    """(width, height, rows of 0/1) of a P4 file."""
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P4\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    body = data[m.end():]
    stride = (w + 7) // 8
    rows = []
    for y in range(h):
        line = body[y * stride:(y + 1) * stride]
        rows.append([(line[x >> 3] >> (7 - (x & 7))) & 1 for x in range(w)])
    return w, h, rows


def image_geometry(rows, cell):
    """Where the image of the top `rows` text rows stands and where its
    content is, in window pixels: (x, y, width, height) of the content. The
    640 pixels' width shows as wide as 8 * rows pixels * 2.4 are tall, the
    largest such rectangle centred in the 80 x rows cells."""
    cw, ch = cell
    area_w, area_h = 80 * cw, rows * ch
    if area_w * 3 * rows <= area_h * 100:
        w, h = area_w, area_w * 3 * rows // 100
        return 0, (area_h - h) // 2, w, h
    h = area_h
    w = area_h * 100 // (3 * rows)
    return (area_w - w) // 2, 0, w, h
