"""What a test script needs from this machine. A test whose tool is missing
never reads as passed:

    sys.path.insert(0, os.path.join(SRC, "tests"))
    import require
    require.program("rotctld", "libhamlib-utils")     # skips the whole script
    api = require.module("skyfield.api", "python3-skyfield")
    require.skip_part("GNU parallel is not installed (Debian package parallel)")
    ...
    require.finish(failed)                             # instead of sys.exit

A skip ends the script with status 77, which ctest shows as "Skipped"; a part
skipped makes the whole script end so, after its other checks ran (a failure
still wins). With ZORP_REQUIRE_ALL=1 in the environment (CI) every skip is a
failure (status 1).
"""
import importlib
import os
import shutil
import sys

REQUIRE_ALL = os.environ.get("ZORP_REQUIRE_ALL") == "1"
_parts_skipped = []


def skip(reason):
    """Ends the script now: skipped, or failed under ZORP_REQUIRE_ALL=1."""
    sys.stdout.flush()
    if REQUIRE_ALL:
        print("FAIL %s (ZORP_REQUIRE_ALL=1: every test must run)" % reason, flush=True)
        sys.exit(1)
    print("SKIP %s" % reason, flush=True)
    sys.exit(77)


def program(name, package):
    if not shutil.which(name):
        skip("%s is not installed (Debian package %s)" % (name, package))


def module(name, package):
    try:
        return importlib.import_module(name)
    except ImportError as e:
        skip("python module %s is not installed (Debian package %s): %s" % (name, package, e))


def skip_part(reason):
    """A part of the script cannot run; the others go on."""
    print("skip %s" % reason, flush=True)
    _parts_skipped.append(reason)


def finish(failed):
    if failed:
        sys.exit(1)
    if _parts_skipped:
        skip("; ".join(_parts_skipped))
    sys.exit(0)
