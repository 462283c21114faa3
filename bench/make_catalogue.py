"""A catalogue of today's size from the 979 sets of January 2018: each set
copied N times (default 30: 29,370 sets), copy i with its ascending node
turned by i * 360 / N degrees and its epoch moved by i * 0.01 days, under a
catalogue number of its own (i * 1000 + its place from 1) and the name "NAME #i".

    python3 bench/make_catalogue.py [N] > /tmp/catalogue-29370.tle
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(os.path.dirname(HERE), "tests", "formats", "fixtures", "catalogue-2018.tle")
copies = int(sys.argv[1]) if len(sys.argv) > 1 else 30


def checksum(line):
    return sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line[:68]) % 10


lines = [l.rstrip("\r\n") for l in open(SOURCE, encoding="ascii")]
sets = [(lines[i].strip(), lines[i + 1], lines[i + 2]) for i in range(0, len(lines) - 2, 3)]
out = []
for i in range(copies):
    for place, (name, l1, l2) in enumerate(sets):
        number = "%05d" % (i * 1000 + place + 1)
        epoch = float(l1[20:32]) + i * 0.01
        a = l1[:2] + number + l1[7:20] + ("%012.8f" % epoch) + l1[32:68]
        raan = (float(l2[17:25]) + i * 360.0 / copies) % 360
        b = l2[:2] + number + l2[7:17] + ("%8.4f" % raan) + l2[25:68]
        out.append("%s #%d\n%s%d\n%s%d\n" % (name, i, a, checksum(a), b, checksum(b)))
sys.stdout.write("".join(out))
