"""Shards joined by `zorp90 merge` give the single run's bytes: CSV and
JSON, plain and compressed with --output NAME.zst, names holding commas,
quotes and line ends, rows without an AOS, an empty shard, a block of rows
merged in pieces side by side, the README's GNU parallel recipe; and merge's
faults (status 1 with the file named).

Run as: python3 merge_check.py ZORP90 SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

Z, SRC = sys.argv[1], sys.argv[2]
CATALOGUE = os.path.join(SRC, "tests", "formats", "fixtures", "catalogue-2018.tle")
failed = False


def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)[:600]))
    if not ok:
        failed = True


def run(*args):
    p = subprocess.run([Z, *args], capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


if not shutil.which("zstdcat"):
    print("skip: zstdcat (Debian package zstd) is not installed")
    sys.exit(77)

with tempfile.TemporaryDirectory() as tmp:
    # Names that a comma-splitting join gets wrong; a geostationary set seen
    # all the time from the first station (rows without an AOS).
    stations = os.path.join(tmp, "stations.csv")
    with open(stations, "w") as f:
        f.write('name,latitude,longitude,altitude_m\n"Club, ""North""",52,4.4,0\nMUC,48.15,11.58,520\n'
                '"two\nlines",-33.9,18.4,10\n')
    lines = open(CATALOGUE, encoding="ascii").read().splitlines()
    sets = os.path.join(tmp, "sets.tle")
    with open(sets, "w") as f:
        for i in range(0, 3 * 120, 3):  # 120 sets, a few renamed
            name = lines[i].strip()
            if i == 3:
                name = 'SAT, "ONE"'
            f.write("%s\n%s\n%s\n" % (name, lines[i + 1], lines[i + 2]))
        for i in range(0, len(lines), 3):
            if lines[i].startswith("GOES 16") or lines[i].startswith("METEOSAT-11"):
                f.write("\n".join(lines[i:i + 3]) + "\n")
    args = ["passes", "--elements", sets, "--stations", stations, "--from", "2018-01-21T00:00:00Z", "--hours", "12"]
    for fmt in ("csv", "json"):
        rc, single, err = run(*args, "--format", fmt)
        check("%s: the single run" % fmt, rc == 0 and single.count(b"\n") > 300, err)
        if fmt == "csv":
            check("csv: rows without an AOS and names with commas", b'\n"Club, ""North""",METEOSAT-11 (MSG-4),40732,,,' in single
                  and b'SAT, ""ONE""' in single, single[-300:])
        names = []
        for k in (1, 2, 3, 4):
            name = os.path.join(tmp, "shard%d.%s%s" % (k, fmt, ".zst" if k % 2 else ""))
            rc, out, err = run(*args, "--format", fmt, "--shard", "%d/4" % k, "--output", name)
            check("%s shard %d/4 to %s: status 0, nothing on standard output" % (fmt, k, os.path.basename(name)),
                  rc == 0 and out == b"", err)
            names.append(name)
        plain = subprocess.run(["zstdcat", names[0]], capture_output=True)
        check("%s: a .zst output is zstd that zstdcat reads" % fmt, plain.returncode == 0 and len(plain.stdout) > 1000,
              plain.stderr)
        rc, merged, err = run("merge", *names)
        check("%s: four shards merged give the single run's bytes" % fmt, rc == 0 and merged == single,
              (rc, err, [l for l in zip(merged.splitlines(), single.splitlines()) if l[0] != l[1]][:2]))
        # An empty shard (no satellites) and the files in another order.
        rc, out, err = run(*args, "--format", fmt, "--sat", "GOES 16", "--shard", "2/2")
        empty = os.path.join(tmp, "empty." + fmt)
        with open(empty, "wb") as f:
            f.write(out)
        rc, merged, err = run("merge", names[3], empty, names[1], names[0], names[2], "--output",
                              os.path.join(tmp, "all.zst"))
        back = subprocess.run(["zstdcat", os.path.join(tmp, "all.zst")], capture_output=True).stdout
        check("%s: with an empty shard, in any order, to a .zst file" % fmt, rc == 0 and back == single, err)

    # A block of more rows than one merge takes: the writer cuts its sorted
    # runs at seconds into pieces merged side by side; the bytes are those of
    # shards joined by `zorp90 merge`, whatever the threads.
    many = os.path.join(tmp, "many.csv")
    with open(many, "w") as f:
        f.write("name,latitude,longitude,altitude_m\n")
        for n in range(12):
            f.write("S%02d,%d,%d,0\n" % (n, -60 + 11 * n, -170 + 29 * n))
    big = ["passes", "--elements", CATALOGUE, "--stations", many, "--from", "2018-01-21T00:00:00Z", "--hours", "24",
           "--format", "csv"]
    outs = [run(*big, "--threads", t) for t in ("1", "4")]
    check("a block of %d rows, on 1 and on 4 threads" % outs[0][1].count(b"\n"),
          all(rc == 0 for rc, _, _ in outs) and outs[0][1].count(b"\n") > 40000 and outs[0][1] == outs[1][1],
          [e for _, _, e in outs])
    names = []
    for k in (1, 2, 3):
        name = os.path.join(tmp, "big%d.csv" % k)
        run(*big, "--shard", "%d/3" % k, "--output", name)
        names.append(name)
    rc, merged, err = run("merge", *names)
    check("that block's rows are the shards' merged", rc == 0 and merged == outs[0][1], err)

    # The README's recipe with GNU parallel, on this machine instead of ssh hosts.
    if shutil.which("parallel"):
        out_dir = os.path.join(tmp, "out")
        recipe = ("parallel --will-cite --results %s/shard{} %s %s --format csv --shard {}/3 ::: 1 2 3 && "
                  "%s merge %s/shard1 %s/shard2 %s/shard3 --output %s/passes.csv.zst"
                  % (out_dir, Z, " ".join("'%s'" % x for x in args), Z, out_dir, out_dir, out_dir, tmp))
        p = subprocess.run(["bash", "-c", recipe], capture_output=True, text=True)
        rc, single, err = run(*args, "--format", "csv")
        back = subprocess.run(["zstdcat", os.path.join(tmp, "passes.csv.zst")], capture_output=True).stdout
        check("the README's GNU parallel recipe gives the single run's bytes", p.returncode == 0 and back == single,
              (p.returncode, p.stderr[-500:]))
    else:
        print("FAIL GNU parallel (Debian package parallel) is not installed")
        failed = True

    # Faults.
    good = os.path.join(tmp, "shard2.csv")
    text = os.path.join(tmp, "text.txt")
    rc, out, err = run(*args, "--format", "text", "--shard", "1/9", "--output", text)
    unsorted = os.path.join(tmp, "unsorted.csv")
    with open(good, "rb") as f:
        rows = f.read().split(b"\n")
    with open(unsorted, "wb") as f:
        f.write(b"\n".join([rows[0], rows[2], rows[1]] + rows[3:]))
    broken = os.path.join(tmp, "broken.csv.zst")
    with open(os.path.join(tmp, "shard1.csv.zst"), "rb") as f:
        data = f.read()
    with open(broken, "wb") as f:
        f.write(b"not zstd at all" + data)
    cut = os.path.join(tmp, "cut.csv.zst")
    with open(cut, "wb") as f:
        f.write(data[: len(data) // 2])
    cases = [
        ([cut], 1, "cut.csv.zst: the zstd data is cut off"),
        ([good, os.path.join(tmp, "none.csv")], 1, "File not found: " + os.path.join(tmp, "none.csv")),
        ([good, tmp], 1, "Is a directory"),
        ([good, text], 1, "text.txt:1: not the header of a passes output"),
        ([good, os.path.join(tmp, "shard2.json")], 1, "not the same format"),
        ([unsorted], 1, "unsorted.csv:3: out of order"),
        ([broken], 1, "broken.csv.zst: not zstd data"),
        ([], 2, "FILE"),
    ]
    for files, status, message in cases:
        rc, out, err = run("merge", *files)
        check("merge %s: status %d, %s" % (" ".join(os.path.basename(x) for x in files), status, message),
              rc == status and message in err, (rc, err))

sys.exit(1 if failed else 0)
