#!/usr/bin/env bash
# The Debian package on this machine, as a storekeeper gets it: its contents and control
# fields, lintian, an install into a throw-away root, a user's first commands and first start,
# a removal that leaves the user's data. Needs root (dpkg and a user); skipped (77) otherwise.
set -euo pipefail
build=$1
[ "$(id -u)" -eq 0 ] || { echo "needs root: skipped"; exit 77; }
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || { echo "no cpack/dpkg: skipped"; exit 77; }

cpack --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
deb=$(ls "$build"/tallyvane_*_amd64.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tallyvane ./usr/libexec/tallyvane/tallyvane-xlsread ./usr/share/tallyvane/XMDB.db \
         ./usr/share/applications/io.tallyvane.Tallyvane.desktop ./usr/share/metainfo/io.tallyvane.Tallyvane.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/tallyvane.svg ./usr/share/icons/hicolor/48x48/apps/tallyvane.png \
         ./usr/share/doc/tallyvane/copyright; do
  grep -q " $f\$" <<<"$contents" || { echo "missing in package: $f"; exit 1; }
done
grep -q ' ./usr/share/tallyvane/基础库模板.xls$' <<<"$contents" || { echo "missing template"; exit 1; }
[ "$(dpkg-deb -f "$deb" Package)" = tallyvane ]
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "Depends not computed"; exit 1; }
dpkg-deb -f "$deb" Recommends | grep -q "postgresql-client" || { echo "pg_dump not recommended"; exit 1; }
if command -v lintian >/dev/null; then
  if lintian --allow-root "$deb" | grep '^E:'; then echo "lintian errors"; exit 1; fi
fi

# An installed tallyvane (a storekeeper's, perhaps running) must come through untouched: the
# package goes into a throw-away root with its own dpkg database, never into the system's.
installed() { dpkg-query -W -f='${Status} ${Version}\n' tallyvane 2>/dev/null || true
              [ -e /usr/bin/tallyvane ] && md5sum /usr/bin/tallyvane || true; }
before=$(installed)
root=$(mktemp -d /tmp/tallyvane-root.XXXXXX)
chmod 755 "$root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
in_root() { dpkg --root="$root" --force-script-chrootless "$@"; }

user=tvpkg$$
useradd -m "$user"
home=$(getent passwd "$user" | cut -d: -f6)
cleanup() { userdel -r "$user" >/dev/null 2>&1 || true; rm -rf "$root"; }
trap cleanup EXIT
# Its dependencies resolve on this machine (a simulation changes nothing) ...
DEBIAN_FRONTEND=noninteractive apt-get install -s -qq "$deb" >/dev/null
# ... and dpkg installs it where only this test looks; the system's libraries serve it.
in_root --force-depends -i "$deb" >/dev/null 2>&1 || { echo "dpkg could not install the package"; exit 1; }
bin="$root/usr/bin/tallyvane"
[ -x "$bin" ] && [ -x "$root/usr/libexec/tallyvane/tallyvane-xlsread" ]
grep -qx 'StartupWMClass=tallyvane' "$root/usr/share/applications/io.tallyvane.Tallyvane.desktop" ||
  { echo "desktop entry without the window class"; exit 1; }
marker=$(mktemp); touch "$marker"
as_user() { su "$user" -s /bin/bash -c "cd \"$home\" && $1"; }
as_user "$bin --check"
as_user "$bin --backup \"\$HOME/copy.db\"" | grep -q 'copy.db'
data="$home/.local/share/Tallyvane"
[ -f "$data/XMDB.db" ] && [ -f "$data/基础库模板.xls" ] && [ -f "$home/copy.db" ]
[ "$(stat -c %a "$data")" = 700 ] || { echo "data folder not 0700"; exit 1; }
for dir in /usr "$root/usr"; do
  if [ -n "$(find "$dir" -newer "$marker" -user "$user" 2>/dev/null | head -1)" ]; then echo "written under $dir"; exit 1; fi
done
rm -f "$marker"
# The window starts and waits at its login.
as_user "QT_QPA_PLATFORM=offscreen timeout 5 $bin; test \$? -eq 124"
as_user "$bin --no-such-option" && { echo "unknown option accepted"; exit 1; }
in_root -r tallyvane >/dev/null 2>&1
[ ! -e "$bin" ] || { echo "removal left the program"; exit 1; }
[ -f "$data/XMDB.db" ] || { echo "user data gone with the package"; exit 1; }
[ "$(installed)" = "$before" ] || { echo "the installed tallyvane was changed"; exit 1; }
echo "package checked"
