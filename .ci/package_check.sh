#!/usr/bin/env bash
# The Debian package: builds it, installs it on this machine, runs the
# installed program (--version, --help, a scripted session on the installed
# sample data in a fresh user data folder, the man page), then removes it.
set -euo pipefail
cd "$(dirname "$0")/.."
make deb
deb=$(ls build-deb/zorp90_*.deb)
# The listing read whole first: `grep -q` leaving a pipe early would end
# dpkg-deb by SIGPIPE, a failure under pipefail.
contents=$(dpkg-deb -c "$deb")
for path in ./usr/share/man/man1/zorp90.1.gz ./usr/share/zorp90/sample/ZORP.TLE \
    ./usr/lib/systemd/system/zorp90-station@.service ./usr/lib/systemd/system/zorp90-update@.service \
    ./usr/lib/systemd/system/zorp90-update@.timer; do
  grep -qF -- "$path" <<< "$contents" || { echo "package check: $path is not in the package" >&2; exit 1; }
done
dpkg -i "$deb"
trap 'dpkg -r zorp90 >/dev/null' EXIT
test "$(command -v zorp90)" = /usr/bin/zorp90
# The units are well formed and name the installed program.
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --man=no /usr/lib/systemd/system/zorp90-station@radio.service \
    /usr/lib/systemd/system/zorp90-update@radio.timer
fi
test "$(zorp90 --version)" = "zorp90 1.0.0"
help=$(zorp90 --help)
grep -q -- "--printer" <<< "$help"
work=$(mktemp -d)
cd "$work"
printf 's NOAA 19\n\nD' > keys
XDG_DATA_HOME="$work/share" zorp90 --keys keys --screen screen --clock "01-20-2018 12:00:00" 2> err
grep -q "Data folder $work/share/zorp90 made with the sample files." err
cmp "$work/share/zorp90/ZORP.TLE" /usr/share/zorp90/sample/ZORP.TLE
grep -q "ENTER SELECTION" screen
page=$(MANPAGER=cat man zorp90)
grep -q "satellite tracker for amateur-radio ground stations" <<< "$page"
cd /
rm -rf "$work"
echo "package check: ok"
