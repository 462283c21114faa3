#!/usr/bin/env python3
"""Generates the world map image file ZORPCGA.MAP.

The picture is the coastline outline of the GSHHG shorelines that GMT ships
(Debian packages gmt and gmt-gshhg-low), drawn to the tracking map's plate
carree geometry:

    x = 477 - 1.7444 W   for west longitude W from 0 to 270
    x = 1105 - 1.7444 W  above 270
    y = 3 + 0.7111 (90 - latitude)

Every pixel centre of the map area (x 6..634, y 3..131) is turned back into a
longitude and latitude and classified as land or water by `gmt select`; a land
pixel with a water pixel among its four neighbours is drawn. Lakes count as
water, islands in lakes as land; the wide stretches of rivers that the
shoreline data keep as "river-lakes" (the Amazon, the Congo) are not taken as
water (`-A...+l`), and shoreline polygons smaller than --min-area square
kilometres are left out, so that only real coasts and large lakes show.
The map wraps round at x = 6 / 634 (the same meridian); rows above and below
the map (the poles) count as land, so Antarctica gets no line along the
bottom. Pixel rows 136..199 (text rows 18 to 25) stay empty.

File layout: byte 0xFD, segment word 0xB800, offset word 0, byte count 16384
(all little-endian), then the 16 KiB screen memory image: two halves of 8192
bytes, pixel row y at 8192 (y mod 2) + 80 (y div 2), 8 pixels a byte, the
most significant bit leftmost.

Usage:
    python3 tools/make_map.py [--out sample/ZORPCGA.MAP] [--png preview.png]
"""

import argparse
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 640, 200
MEMORY = 16384
X_MIN, X_MAX = 6, 634      # 90 degrees east on both edges
Y_MIN, Y_MAX = 3, 131      # north pole, south pole
X_SCALE, Y_SCALE = 1.7444, 0.7111


def pixel_lon_lat(x, y):
    """Longitude (east positive, -180..180) and latitude of a pixel centre."""
    lon = (x - 477) / X_SCALE          # west longitude W = -lon, valid for both branches
    while lon < -180.0:
        lon += 360.0
    while lon >= 180.0:
        lon -= 360.0
    lat = 90.0 - (y - 3) / Y_SCALE
    lat = max(-90.0, min(90.0, lat))
    return lon, lat


def land_pixels(resolution, min_area):
    """Set of (x, y) map pixels whose centre is on land."""
    lines = []
    for y in range(Y_MIN, Y_MAX + 1):
        for x in range(X_MIN, X_MAX + 1):
            lon, lat = pixel_lon_lat(x, y)
            lines.append(f"{lon:.6f} {lat:.6f} {x} {y}\n")
    cmd = ["gmt", "select", "-fg", f"-D{resolution}", f"-A{min_area}+l",
           "-Ns/k/s/k/s", "-o2,3"]
    result = subprocess.run(cmd, input="".join(lines), capture_output=True,
                            text=True, check=True)
    land = set()
    for line in result.stdout.splitlines():
        if not line.strip() or line.startswith((">", "#")):
            continue
        fx, fy = line.split()[:2]
        land.add((int(round(float(fx))), int(round(float(fy)))))
    return land


def coastline(land):
    """Land pixels with a water pixel among their four neighbours."""
    period = X_MAX - X_MIN  # x = 634 is the same meridian as x = 6

    def is_land(x, y):
        if y < Y_MIN or y > Y_MAX:
            return True
        if x < X_MIN:
            x += period
        elif x > X_MAX:
            x -= period
        return (x, y) in land

    out = set()
    for (x, y) in land:
        if not all(is_land(nx, ny) for nx, ny in
                   ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))):
            out.add((x, y))
    return out


def screen_memory(pixels):
    mem = bytearray(MEMORY)
    for (x, y) in pixels:
        if 0 <= x < WIDTH and 0 <= y < 136:
            mem[8192 * (y % 2) + 80 * (y // 2) + x // 8] |= 0x80 >> (x % 8)
    return bytes(mem)


def write_png(path, pixels):
    """Preview: black background, white foreground, 640 x 200 grey image."""
    raw = bytearray()
    for y in range(HEIGHT):
        raw.append(0)  # filter type none
        raw.extend(255 if (x, y) in pixels else 0 for x in range(WIDTH))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default="sample/ZORPCGA.MAP")
    ap.add_argument("--png", help="also write a preview PNG here")
    ap.add_argument("--resolution", default="l",
                    help="GSHHG resolution: c (crude) or l (low) [l]")
    ap.add_argument("--min-area", default="5000",
                    help="leave out shorelines of smaller area, km^2 [5000]")
    args = ap.parse_args()

    coast = coastline(land_pixels(args.resolution, args.min_area))
    mem = screen_memory(coast)
    with open(args.out, "wb") as f:
        f.write(struct.pack("<BHHH", 0xFD, 0xB800, 0, MEMORY) + mem)
    if args.png:
        write_png(args.png, coast)
    print(f"{args.out}: {len(coast)} coastline pixels", file=sys.stderr)


if __name__ == "__main__":
    main()
