# Shared start of the whole-program test scripts, sourced as
#   . "$2/tests/common.sh"
# by a script that ctest runs as `bash SCRIPT <path-to-zorp90> <source-dir>`.
# Sets Z (the program), SRC (the source folder) and T (a temporary folder,
# removed at the end); check NAME STATUS prints ok/FAIL and remembers a failure.
# A missing tool skips the script (tests/require.sh: require_program,
# require_python_module, zorp_skip; status 77, a failure under ZORP_REQUIRE_ALL=1).
set -u
. "$(dirname "${BASH_SOURCE[0]}")/require.sh"
Z=$(realpath "$1")
SRC=$(realpath "$2")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail=0
check() {
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}
