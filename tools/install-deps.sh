#!/usr/bin/env bash
# The Debian packages that ZORP90's build, the program and its tests use, in
# one list, and their installation where any is missing:
#
#   tools/install-deps.sh run     what `make run` needs: the build and the program
#   tools/install-deps.sh test    that, and the test and benchmark libraries and tools
#   tools/install-deps.sh --list run|test
#                                 prints the list, one package a line
#
# As root the missing packages are installed with apt-get (apt-get update
# first, only when something is missing); otherwise with `sudo -n` where that
# works without a password; otherwise the script stops (status 1) with the
# exact `sudo apt-get install ...` line to type. Nothing is done when every
# package is there. ZORP_SKIP_DEPS=1 skips the check (libraries built by hand).
set -euo pipefail

# The build and the program.
run_packages=(
  cmake ninja-build g++ make pkg-config   # the build
  libncurses-dev                          # ncursesw: the terminal front-end
  libsixel-dev libpng-dev                 # the map as sixel and kitty images
  nlohmann-json3-dev                      # JSON: OMM element files, the modes' JSON output
  libpugixml-dev                          # XML: OMM element files
  libcli11-dev                            # CLI11: the command line
  libcurl4-openssl-dev                    # libcurl: fetching element files
  libglpk-dev                             # GLPK: linear programs
  libhwy-dev                              # Highway: vectorised batch propagation
  libcairo2-dev                           # cairo: drawn pictures
  libzstd-dev                             # zstd: compressed output (--output .zst)
  tzdata                                  # the computer's time zone against the station's
)
# What the tests, the benchmarks, the fuzz targets and the package check add.
test_packages=(
  libgtest-dev libgmock-dev               # GoogleTest
  libbenchmark-dev                        # Google Benchmark
  tmux python3 python3-pyte python3-pil libsixel-bin   # the terminal tests
  python3-sgp4 python3-skyfield           # reference results for the model and passes
  libhamlib-utils                         # rotctld and rigctld for the link tests
  parallel                                # the README's sharding recipe
  clang libclang-rt-14-dev                # the fuzz targets
  groff man-db dpkg-dev                   # the man page check and the package
  zstd                                    # reading compressed output back
  python3-icalendar                       # reading calendar files back
  openssl                                 # the HTTPS server of the fetch tests
  glpk-utils                              # glpsol, GLPK's solver, as a reference
  xvfb xterm imagemagick fonts-dejavu-core  # tools/screenshots.sh: the README's terminal pictures
)

list_for() {
  case $1 in
    run) printf '%s\n' "${run_packages[@]}" ;;
    test) printf '%s\n' "${run_packages[@]}" "${test_packages[@]}" ;;
    *) echo "usage: $0 [--list] run|test" >&2; exit 2 ;;
  esac
}

if [ "${1:-}" = --list ]; then
  list_for "${2:-}"
  exit 0
fi
[ $# -eq 1 ] || { echo "usage: $0 [--list] run|test" >&2; exit 2; }
# Not through a process substitution, whose exit would not stop the script:
# a word it does not know would read as nothing missing.
case $1 in run|test) ;; *) list_for "$1" ;; esac
mapfile -t wanted < <(list_for "$1")
[ "${ZORP_SKIP_DEPS:-}" = 1 ] && exit 0

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system; the build needs the equivalents of:" >&2
  printf '  %s\n' "${wanted[*]}" >&2
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: missing Debian packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "install-deps: installing them needs root. Run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y "${missing[@]}"
