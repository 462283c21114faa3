#!/usr/bin/env bash
# The README's two commands on a fresh machine: a minimal Debian 12 system
# (debootstrap, minbase) with only gcc, git, make, cmake, ninja, tmux,
# python3, clang, curl, time and procps, into which this repository's
# committed HEAD is cloned. There, in order:
#   1. as a user without root and without sudo, `make run` stops before
#      configuring, with the exact `sudo apt-get install ...` line;
#   2. as root, `make run` in a real terminal (tmux) installs the program's
#      packages, builds the program and starts it: the main menu appears,
#      D ends it, and make ends with status 0; `zorp90 --version` answers;
#   3. with --test, `make test` installs the rest and runs every test, with
#      ZORP_REQUIRE_ALL=1: a test that would be skipped fails.
#
#   sudo tools/fresh_machine_check.sh [--test] [WORK-DIR]
#
# WORK-DIR (default /var/tmp/zorp90-fresh) keeps the debootstrapped base
# between runs (base/); every run starts from a fresh copy of it (run/).
# Needs root, debootstrap (installed with apt-get if missing) and Debian's
# mirror (ZORP_MIRROR, default http://deb.debian.org/debian). Not part of
# .ci/run: a run takes many minutes.
set -euo pipefail
# All in one function: bash reads it whole before running it, so editing
# this file during a run cannot change the run.
main() {
src=$(cd "$(dirname "$0")/.." && pwd)
with_test=0
if [ "${1:-}" = --test ]; then with_test=1; shift; fi
work=${1:-/var/tmp/zorp90-fresh}
mirror=${ZORP_MIRROR:-http://deb.debian.org/debian}
jobs=${ZORP_JOBS:-$(nproc)}  # make's JOBS inside
base_packages=gcc,git,make,cmake,ninja-build,tmux,python3,clang,curl,time,procps,ca-certificates

[ "$(id -u)" -eq 0 ] || { echo "fresh_machine_check: needs root (debootstrap, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y debootstrap
mkdir -p "$work"
if [ ! -d "$work/base" ]; then
  rm -rf "$work/base.tmp"
  debootstrap --variant=minbase --include="$base_packages" bookworm "$work/base.tmp" "$mirror"
  mv "$work/base.tmp" "$work/base"
fi

root=$work/run
umount -R "$root/dev" "$root/proc" 2>/dev/null || true
rm -rf "$root"
cp -a "$work/base" "$root"
cleanup() {
  chroot "$root" tmux -S /tmp/tmux.sock kill-server >/dev/null 2>&1 || true
  sleep 1
  umount -R "$root/dev" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
}
trap cleanup EXIT
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Debian's installer writes /etc/hosts (localhost); debootstrap does not.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"
git -C "$src" bundle create "$root/tmp/zorp90.bundle" HEAD
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=xterm "$@"; }
echo "== the fresh system: $(in_root dpkg-query -W -f='.' | wc -c) packages; missing before the build:"
in_root bash -c 'for p in g++ nlohmann-json3-dev libncurses-dev libgtest-dev; do dpkg-query -W -f="\${Status}" $p 2>/dev/null | grep -q "install ok installed" || echo "  $p"; done'

result=0
step() { echo "== $1: $2"; [ "$2" = ok ] || result=1; }

# 1. A user without root: the exact line to type, nothing configured.
in_root useradd -m ham
in_root su ham -c 'cd && git clone -q /tmp/zorp90.bundle zorp90 && cd zorp90 && make run' \
  > "$work/user.log" 2>&1 && user_rc=0 || user_rc=$?
cat "$work/user.log"
if [ "$user_rc" -ne 0 ] && grep -q "^  sudo apt-get install .*nlohmann-json3-dev" "$work/user.log" &&
   [ ! -e "$root/home/ham/zorp90/build" ]; then
  step "make run without root" ok
else
  step "make run without root" "FAILED (status $user_rc)"
fi
# A plain CMake configuration (clang++ is the only C++ compiler yet) names
# the Debian packages of the libraries it misses.
in_root su ham -c 'cd ~/zorp90 && cmake -S . -B /tmp/plain -G Ninja' > "$work/cmake.log" 2>&1 || true
grep -A3 "was not found" "$work/cmake.log" | head -n 12 || true
if grep -q "sudo apt-get install nlohmann-json3-dev" "$work/cmake.log"; then
  step "cmake names the missing packages" ok
else
  step "cmake names the missing packages" FAILED
fi

# 2. Root, in a real terminal: packages, build, the program's menu. The
# build's output stays in the pane's history (make-run.log at the end).
in_root bash -c 'cd /root && git clone -q /tmp/zorp90.bundle zorp90'
echo "set -g history-limit 200000" > "$root/tmp/tmux.conf"
tmx() { in_root tmux -f /tmp/tmux.conf -S /tmp/tmux.sock "$@"; }
started=$(date +%s)
tmx new-session -d -s z -x 80 -y 25 \
  "cd /root/zorp90 && make run JOBS=$jobs; echo MAKE_EXIT=\$? > /root/make-run.status; sleep 3600"
menu=no
for ((i = 0; i < 3600; i++)); do
  screen=$(tmx capture-pane -p -t z 2>/dev/null) || screen=
  if grep -q "ENTER SELECTION" <<< "$screen"; then
    menu=yes
    break
  fi
  # Start-up warnings (the sample's elements are old) page: Escape skips them.
  if grep -q -- "-- MORE --" <<< "$screen"; then
    echo "== start-up warnings paged:"
    grep -v '^$' <<< "$screen" | tail -n 4
    tmx send-keys -t z Escape
    sleep 2
  fi
  [ -e "$root/root/make-run.status" ] && break
  sleep 1
done
echo "== $(( $(date +%s) - started )) s from make run to the menu"
if [ $menu = yes ]; then
  echo "== the program's screen after make run:"
  tmx capture-pane -p -t z | sed -n '1,18p'
  tmx send-keys -t z D
fi
for ((i = 0; i < 30; i++)); do
  [ -e "$root/root/make-run.status" ] && break
  sleep 1
done
tmx capture-pane -p -t z -S -200000 > "$work/make-run.log" || true
grep -E "install-deps|Setting up (g\+\+|nlohmann|libncurses)|Linking CXX executable zorp90|MAKE_EXIT" "$work/make-run.log" | head -20 || true
cat "$root/root/make-run.status" 2>/dev/null || true
if [ $menu = yes ] && grep -qx "MAKE_EXIT=0" "$root/root/make-run.status" 2>/dev/null; then
  step "make run as root (packages, build, menu, D)" ok
else
  step "make run as root (packages, build, menu, D)" "FAILED ($work/make-run.log)"
fi
version=$(in_root /root/zorp90/build/zorp90 --version 2>&1) || true
echo "   zorp90 --version: $version"
[ "${version%% *}" = zorp90 ] && step "zorp90 --version" ok || step "zorp90 --version" FAILED

# 3. Everything else.
if [ $with_test = 1 ]; then
  # Every test must run: the package list holds every tool the tests use.
  in_root bash -c "cd /root/zorp90 && time ZORP_REQUIRE_ALL=1 make test JOBS=$jobs" > "$work/make-test.log" 2>&1 &&
    test_rc=0 || test_rc=$?
  grep -E "tests passed|tests failed|Skipped|\*\*\*Failed|Not Run|^real" "$work/make-test.log" || true
  [ "$test_rc" -eq 0 ] && step "make test" ok || step "make test" "FAILED (status $test_rc, $work/make-test.log)"
fi
exit $result
}
main "$@"
