#!/usr/bin/env bash
# The Debian package: builds it, installs it on this machine, runs the
# installed program (--version, --help, a scripted session on the installed
# sample data in a fresh user data folder, the man page), then removes it.
set -euo pipefail
cd "$(dirname "$0")/.."
make deb
deb=$(ls build-deb/zorp90_*.deb)
dpkg-deb -c "$deb" | grep -q "./usr/share/man/man1/zorp90.1.gz"
dpkg-deb -c "$deb" | grep -q "./usr/share/zorp90/sample/ZORP.TLE"
for unit in zorp90-station@.service zorp90-update@.service zorp90-update@.timer; do
  dpkg-deb -c "$deb" | grep -q "./usr/lib/systemd/system/$unit"
done
dpkg -i "$deb"
trap 'dpkg -r zorp90 >/dev/null' EXIT
test "$(command -v zorp90)" = /usr/bin/zorp90
# The units are well formed and name the installed program.
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --man=no /usr/lib/systemd/system/zorp90-station@radio.service \
    /usr/lib/systemd/system/zorp90-update@radio.timer
fi
zorp90 --version | grep -qx "zorp90 1.0.0"
zorp90 --help | grep -q -- "--printer"
work=$(mktemp -d)
cd "$work"
printf 's NOAA 19\n\nD' > keys
XDG_DATA_HOME="$work/share" zorp90 --keys keys --screen screen --clock "01-20-2018 12:00:00" 2> err
grep -q "Data folder $work/share/zorp90 made with the sample files." err
cmp "$work/share/zorp90/ZORP.TLE" /usr/share/zorp90/sample/ZORP.TLE
grep -q "ENTER SELECTION" screen
MANPAGER=cat man zorp90 | grep -q "satellite tracker for amateur-radio ground stations"
cd /
rm -rf "$work"
echo "package check: ok"
