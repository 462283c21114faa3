# Prints the reference tables of tests/core/sgp4_crosscheck_test.cpp,
# tests/core/sgp4_near_circular_test.cpp,
# tests/core/sgp4_test.cpp and tests/core/observe_test.cpp: states from python3-sgp4 (Satrec.twoline2rv,
# WGS-72, mode 'i') and look angles from python3-skyfield, for four real
# element sets of sample/ZORP.TLE.
#
#   /usr/bin/python3 tests/core/sgp4_reference_values.py
#
# The committed tables were made with Debian's python3-sgp4 2.15-0.1 and
# python3-skyfield 1.45+ds-2 (load.timescale(builtin=True), no polar motion).
import os

from sgp4.api import Satrec, WGS72
from skyfield.api import load, EarthSatellite, wgs84

# The four sets of sample/ZORP.TLE that tests/core/real_sets.h holds.
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sample", "ZORP.TLE")
_lines = [l.rstrip("\r\n") for l in open(SAMPLE, encoding="ascii")]
SETS = [(_lines[i].strip(), _lines[i + 1], _lines[i + 2])
        for name in ("ISS (ZARYA)", "NOAA 19", "MOLNIYA 2-14", "GOES 16")
        for i in [next(k for k, l in enumerate(_lines) if l.strip() == name)]]
MINUTES = [0.0, 47.5, 1440.0, 4321.7, -720.0, 10080.0, 30000.0]

# Made-up near-earth sets of eccentricity 1e-5 to 0.0031 (the model's
# near-circular solution of Kepler's equation and the one above it): number,
# bstar field, inclination, node, eccentricity field, perigee, mean anomaly,
# revolutions a day; the epoch and the rest as the ISS set's.
NEAR_CIRCULAR = [
    (90001, " 38550-4", 51.6, 32.9776, "0000100", 0.1, 10.0, 15.54),
    (90002, " 10000-3", 98.7, 356.1693, "0001000", 90.0, 200.0, 14.2),
    (90003, " 20000-3", 28.5, 120.0, "0009000", 180.0, 300.0, 15.7),
    (90004, " 12000-4", 65.0, 250.0, "0018000", 270.0, 45.0, 15.2),
    (90005, " 20000-4", 82.0, 10.0, "0028000", 135.0, 135.0, 14.8),
    (90006, " 38550-4", 51.6, 300.0, "0031000", 60.0, 0.0, 15.5),
    (90007, " 00000-0", 140.0, 200.0, "0029500", 315.0, 90.0, 15.0),
]
NEAR_CIRCULAR_MINUTES = [-1440.0, -91.3, 0.0, 37.3, 500.0, 1440.0, 4321.7, 10080.0]


def tle_checksum(line):
    return sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line) % 10


def near_circular_lines(number, bstar, incl, node, ecc, argp, ma, n):
    l1 = "1 %05dU 98067A   18020.89808844  .00002078  00000-0 %s 0  999" % (number, bstar)
    l2 = "2 %05d %8.4f %8.4f %s %8.4f %8.4f %11.8f%5d" % (number, incl, node, ecc, argp, ma, n, 1000)
    assert len(l1) == 68 and len(l2) == 68
    return l1 + str(tle_checksum(l1)), l2 + str(tle_checksum(l2))

# (set, latitude, east longitude, altitude m, UTC)
LOOKS = [
    (0, 52.2, 1.3, 20.0, "2018-01-21T03:00:00"),
    (0, 52.2, 1.3, 20.0, "2018-01-21T17:41:30"),
    (0, -33.9, 18.4, 10.0, "2018-01-22T19:05:12"),
    (1, 52.2, 1.3, 20.0, "2018-01-21T08:15:00"),
    (1, 64.8, -147.7, 130.0, "2018-01-23T21:40:00"),
    (2, 52.2, 1.3, 20.0, "2018-01-20T12:00:00"),
    (2, -33.9, 18.4, 10.0, "2018-01-24T02:30:45"),
    (2, 64.8, -147.7, 130.0, "2018-01-21T23:59:59"),
    (3, 52.2, 1.3, 20.0, "2018-01-21T00:00:00"),
    (3, -33.9, 18.4, 10.0, "2018-01-25T06:07:08"),
    (3, 0.0, -75.2, 0.0, "2018-01-22T12:34:56"),
]


def main():
    print("// python3-sgp4: set, minutes, position km, velocity km/s")
    for i, (_, l1, l2) in enumerate(SETS):
        sat = Satrec.twoline2rv(l1, l2, WGS72)
        for t in MINUTES:
            e, r, v = sat.sgp4_tsince(t)
            assert e == 0
            print("    {%d, %r, {%.9f, %.9f, %.9f}, {%.12f, %.12f, %.12f}}," % ((i, t) + tuple(r) + tuple(v)))

    print("// python3-sgp4, near-circular sets: the lines, then set, minutes, position km, velocity km/s")
    for fields in NEAR_CIRCULAR:
        print('    {"%s",\n     "%s"},' % near_circular_lines(*fields))
    for i, fields in enumerate(NEAR_CIRCULAR):
        sat = Satrec.twoline2rv(*near_circular_lines(*fields), WGS72)
        for t in NEAR_CIRCULAR_MINUTES:
            e, r, v = sat.sgp4_tsince(t)
            assert e == 0, (fields, t, e)
            print("    {%d, %r, {%.9f, %.9f, %.9f}, {%.12f, %.12f, %.12f}}," % ((i, t) + tuple(r) + tuple(v)))

    # Mode 'a' on case 23599 of SGP4-VER.TLE, where the modes differ.
    l1 = "1 23599U 95029B   06171.76535463  .00085586  12891-6  12956-2 0  2905"
    l2 = "2 23599   6.9327   0.2849 5782022 274.4436  25.2425  4.47796565123555"
    t = Satrec.twoline2rv(l1, l2, WGS72)
    a = Satrec()
    a.sgp4init(WGS72, "a", t.satnum, t.jdsatepoch + t.jdsatepochF - 2433281.5, t.bstar, t.ndot, t.nddot,
               t.ecco, t.argpo, t.inclo, t.mo, t.no_kozai, t.nodeo)
    print("// python3-sgp4 mode 'a', 23599: minutes, position km")
    for m in (0.0, 300.0, 700.0, 1440.0):
        e, r, v = a.sgp4_tsince(m)
        assert e == 0
        print("    {%r, {%.9f, %.9f, %.9f}}," % ((m,) + tuple(r)))
    print("// python3-sgp4 mean elements: set, minutes, am er, em, im, Om, om, mm rad, nm rad/min")
    for i in (0, 2):
        sat = Satrec.twoline2rv(SETS[i][1], SETS[i][2], WGS72)
        for m in (0.0, 4321.7):
            sat.sgp4_tsince(m)
            print("    {%d, %r, %.15g, %.15g, %.15g, %.15g, %.15g, %.15g, %.15g}," % (i, m, sat.am, sat.em, sat.im, sat.Om, sat.om, sat.mm, sat.nm))

    ts = load.timescale(builtin=True)
    print("// skyfield: set, lat, lon, alt m, UTC, UT1-UTC s, az, el deg, range km, range rate km/s,"
          " subpoint lat, lon deg, height km")
    for i, lat, lon, alt, iso in LOOKS:
        name, l1, l2 = SETS[i]
        sat = EarthSatellite(l1, l2, name, ts)
        top = wgs84.latlon(lat, lon, elevation_m=alt)
        y, mo, d = map(int, iso[:10].split("-"))
        h, mi, s = map(float, iso[11:].split(":"))
        t = ts.utc(y, mo, d, h, mi, s)
        el, az, dist, _, _, rr = (sat - top).at(t).frame_latlon_and_rates(top)
        sp = wgs84.geographic_position_of(sat.at(t))
        print('    {%d, %r, %r, %r, "%sZ", %.9f, %.9f, %.9f, %.9f, %.12f, %.10f, %.10f, %.9f},'
              % (i, lat, lon, alt, iso, t.dut1, az.degrees, el.degrees, dist.km, rr.km_per_s,
                 sp.latitude.degrees, sp.longitude.degrees, sp.elevation.km))
    p = wgs84.latlon(45.0, 0.0).itrs_xyz.km
    print("// skyfield: WGS-84 lat 45 lon 0 alt 0 -> %.9f %.9f %.9f km" % tuple(p))


main()
