#!/usr/bin/env bash
# The Debian package on this machine, as a storekeeper gets it: its contents and control
# fields, lintian, an install, a user's first commands and first start, a removal that leaves
# the user's data. Needs root (it installs); skipped (77) otherwise.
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

user=tvpkg$$
useradd -m "$user"
home=$(getent passwd "$user" | cut -d: -f6)
cleanup() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tallyvane >/dev/null 2>&1 || true; userdel -r "$user" >/dev/null 2>&1 || true; }
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
marker=$(mktemp); touch "$marker"
as_user() { su "$user" -s /bin/bash -c "cd \"$home\" && $1"; }
as_user 'tallyvane --check'
as_user 'tallyvane --backup "$HOME/copy.db"' | grep -q 'copy.db'
data="$home/.local/share/Tallyvane"
[ -f "$data/XMDB.db" ] && [ -f "$data/基础库模板.xls" ] && [ -f "$home/copy.db" ]
[ "$(stat -c %a "$data")" = 700 ] || { echo "data folder not 0700"; exit 1; }
if [ -n "$(find /usr -newer "$marker" -user "$user" 2>/dev/null | head -1)" ]; then echo "written under /usr"; exit 1; fi
# The window starts and waits at its login.
if command -v xvfb-run >/dev/null; then
  as_user 'QT_QPA_PLATFORM=offscreen timeout 5 tallyvane; test $? -eq 124'
fi
as_user 'tallyvane --no-such-option' && { echo "unknown option accepted"; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tallyvane >/dev/null
[ -f "$data/XMDB.db" ] || { echo "user data gone with the package"; exit 1; }
echo "package checked"
