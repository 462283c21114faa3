#!/usr/bin/env python3
"""Converts an 8 x 8 Linux console font into the graphics mode's glyph table.

Reads a PSF1 font (default: Lat15-VGA8 of the Debian package
console-setup-linux, whose copyright file says "All console fonts are public
domain by nature"), looks up printable ASCII 32..126 through the font's
Unicode table, and rewrites the table between the "BEGIN GLYPHS" and
"END GLYPHS" lines of src/pc/font.cpp.

Usage:
    python3 tools/make_font.py [--font /usr/share/consolefonts/Lat15-VGA8.psf.gz]
                               [--target src/pc/font.cpp]
"""

import argparse
import gzip
import struct

DEFAULT_FONT = "/usr/share/consolefonts/Lat15-VGA8.psf.gz"


def read_psf1(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] != b"\x36\x04":
        raise SystemExit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    if height != 8:
        raise SystemExit(f"{path}: glyphs are {height} rows high, not 8")
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + 8 * i:4 + 8 * (i + 1)] for i in range(count)]
    table = {}
    if mode & 2:  # Unicode table: per glyph, code points up to 0xFFFF
        pos, glyph = 4 + 8 * count, 0
        in_sequence = False
        while pos + 1 < len(data) and glyph < count:
            (cp,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if cp == 0xFFFF:
                glyph += 1
                in_sequence = False
            elif cp == 0xFFFE:
                in_sequence = True  # combining sequences are not single characters
            elif not in_sequence:
                table.setdefault(cp, glyph)
    else:
        table = {i: i for i in range(count)}
    return glyphs, table


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--font", default=DEFAULT_FONT)
    ap.add_argument("--target", default="src/pc/font.cpp")
    args = ap.parse_args()

    glyphs, table = read_psf1(args.font)
    lines = []
    for ch in range(32, 127):
        if ch not in table:
            raise SystemExit(f"{args.font}: no glyph for {ch}")
        rows = ", ".join(f"0x{b:02X}" for b in glyphs[table[ch]])
        shown = "space" if ch == 32 else ("backslash" if ch == 92 else chr(ch))
        lines.append(f"    {{{rows}}},  // {ch} {shown}\n")

    src = open(args.target).read().splitlines(keepends=True)
    begin = next(i for i, l in enumerate(src) if "BEGIN GLYPHS" in l)
    end = next(i for i, l in enumerate(src) if "END GLYPHS" in l)
    with open(args.target, "w") as f:
        f.writelines(src[:begin + 1] + lines + src[end:])


if __name__ == "__main__":
    main()
