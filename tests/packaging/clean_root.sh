#!/usr/bin/env bash
# Installs the two Debian packages into a clean Debian 12 root and uses them as an office would:
# the server started on a demo database as its unit's ExecStart runs it, as its own user (systemd
# cannot run in a chroot), a shell logging in, then an upgrade, a remove and a purge.
# Takes minutes (debootstrap and the packages' dependencies come from Debian's mirror); run by
# hand, as root, after ./test.sh has built the packages:
#   tests/packaging/clean_root.sh [BUILD_DIR] [ROOT_DIR]
# BUILD_DIR defaults to build/package, ROOT_DIR to a new temporary folder (removed at the end
# unless PED_KEEP_ROOT=1). PED_MIRROR names another Debian mirror.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/package}" && pwd)
given_root=${2:-}
root=${given_root:-$(mktemp -d /tmp/ped-clean-root.XXXXXX)}
mirror=${PED_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap, chroot)"; exit 1; }
server_deb=$(ls "$build"/ped-appserver_*.deb | head -1)
shell_deb=$(ls "$build"/ped-shell_*.deb | head -1)

failures=0
passes=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
in_root() { chroot "$root" "$@"; }
as_service() { chroot --userspec=ped05906:ped05906 "$root" "$@"; }

server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
  for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null || true; done
  if [ "${PED_KEEP_ROOT:-0}" != 1 ] && [ -z "$given_root" ]; then rm -rf "$root"; fi
}
trap cleanup EXIT

if [ ! -x "$root/bin/sh" ]; then
  echo "debootstrap bookworm into $root from $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
    || { echo "debootstrap failed, see $root.debootstrap.log"; tail -5 "$root.debootstrap.log"; exit 1; }
fi
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$server_deb" "$root/tmp/ped-appserver.deb"
cp "$shell_deb" "$root/tmp/ped-shell.deb"

# ---- install ---------------------------------------------------------------------------------
echo "installing both packages with their dependencies"
in_root apt-get update -qq
if DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq /tmp/ped-appserver.deb /tmp/ped-shell.deb \
     >"$root/tmp/install.log" 2>&1; then
  pass "both packages install into a clean Debian 12"
else
  tail -20 "$root/tmp/install.log"
  fail "the packages do not install"
  exit 1
fi
check "the service's user exists" in_root id ped05906
check "its data folder belongs to it, mode 0750" \
  test "$(in_root stat -c '%U %a' /var/lib/ped05906)" = "ped05906 750"
check "the server is enabled" test -L "$root/etc/systemd/system/multi-user.target.wants/ped-appserver.service"
check "the nightly backup timer is enabled" test -L "$root/etc/systemd/system/timers.target.wants/ped-appserver-backup.timer"
check "Qt's Portuguese texts are there" test -f "$root/usr/share/qt6/translations/qtbase_pt_BR.qm"
status=0
as_service /usr/bin/ped-appserver --config /etc/ped05906/ped-appserver.conf --check-config >/dev/null 2>&1 || status=$?
check "unconfigured, the service would be skipped (ExecCondition answers 1)" test $status -eq 1

# ---- the server as its unit runs it ------------------------------------------------------------
as_service /usr/bin/ped-appserver --init-demo --db /var/lib/ped05906/ped.db \
  --session-out /var/lib/ped05906/session.ini --products 60 2>"$root/tmp/init.log" \
  || { cat "$root/tmp/init.log"; fail "--init-demo as the service's user"; }
conf="$root/etc/ped05906/ped-appserver.conf"
sed -i -e 's|^#db = /var/lib/ped05906/ped.db|db = /var/lib/ped05906/ped.db|' \
       -e 's|^#listen = 0.0.0.0:21190|listen = 127.0.0.1:0|' \
       -e 's|^#backup-dir = /var/lib/ped05906/copias|backup-dir = /var/lib/ped05906/copias|' "$conf"
check "configured, the condition lets it start" \
  as_service /usr/bin/ped-appserver --config /etc/ped05906/ped-appserver.conf --check-config
unit="$root/lib/systemd/system/ped-appserver.service"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
read -r -a command <<<"$exec_start"
as_service "${command[@]}" >"$root/tmp/server.out" 2>"$root/tmp/server.log" &
server_pid=$!
port=""
for _ in $(seq 1 200); do
  line=$(head -n1 "$root/tmp/server.out" 2>/dev/null || true)
  if [ -n "$line" ]; then port=${line##*:}; break; fi
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$port" ]; then
  cat "$root/tmp/server.log"
  fail "the server did not start as ExecStart runs it"
  exit 1
fi
pass "the server serves on 127.0.0.1:$port as ExecStart runs it"
check "its lock file lies beside the database" test -f "$root/var/lib/ped05906/ped.db.lock"
check "a client logs in, by password and then by ticket" \
  /usr/bin/python3 "$here/login.py" 127.0.0.1 "$port" "$root/var/lib/ped05906/session.ini"

# A clerk's shell: the demo session (operator and password) in the clerk's own folder.
in_root useradd --create-home balconista 2>/dev/null || true
clerk_dir="$root/home/balconista/.local/share/ped05906"
mkdir -p "$clerk_dir"
sed "s/^port=.*/port=$port/" "$root/var/lib/ped05906/session.ini" >"$clerk_dir/session.ini"
sed -i "s|^url=.*|url=sqlite:/var/lib/ped05906/ped.db|" "$clerk_dir/session.ini"
in_root chown -R balconista: /home/balconista/.local
# The clerk's look-ups read the demo database directly (an office would use PostgreSQL).
chmod 0755 "$root/var/lib/ped05906"
chmod 0644 "$root"/var/lib/ped05906/ped.db*
if chroot --userspec=balconista:balconista "$root" env HOME=/home/balconista QT_QPA_PLATFORM=offscreen \
     /usr/bin/ped-shell --screenshot /tmp/shell.png >"$root/tmp/shell.log" 2>&1; then
  pass "the installed shell logs in and opens the composition screen"
else
  cat "$root/tmp/shell.log"
  fail "the installed shell does not log in"
fi
chmod 0750 "$root/var/lib/ped05906"
chmod 0600 "$root"/var/lib/ped05906/ped.db*
check "the nightly backup writes its copy" \
  as_service /usr/bin/ped-appserver --config /etc/ped05906/ped-appserver.conf --backup-nightly
check "the copy is there" sh -c "ls '$root'/var/lib/ped05906/copias/ped-*.db >/dev/null"
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=""

# ---- upgrade, remove, purge ----------------------------------------------------------------------
next="$root/tmp/next"
rm -rf "$next"
dpkg-deb -R "$server_deb" "$next"
version=$(sed -n 's/^Version: //p' "$next/DEBIAN/control")
sed -i "s/^Version: .*/Version: ${version}+upgrade/" "$next/DEBIAN/control"
dpkg-deb -b "$next" "$root/tmp/ped-appserver-next.deb" >/dev/null
check "an upgrade over the installed version" in_root dpkg -i --force-confold /tmp/ped-appserver-next.deb
check "the upgrade kept the user" in_root id ped05906
check "the upgrade kept the database" test -f "$root/var/lib/ped05906/ped.db"
check "the upgrade kept the configuration" grep -q '^db = /var/lib/ped05906/ped.db' "$conf"
check "the upgrade kept the service enabled" test -L "$root/etc/systemd/system/multi-user.target.wants/ped-appserver.service"
check "remove" in_root dpkg --remove ped-appserver
check "remove keeps the data folder" test -f "$root/var/lib/ped05906/ped.db"
check "remove keeps the configuration" test -f "$conf"
check "remove keeps the user" in_root id ped05906
check "purge" in_root dpkg --purge ped-appserver
check "purge removes the data folder" test ! -e "$root/var/lib/ped05906"
check "purge removes the configuration" test ! -e "$conf"
check "purge keeps the system user" in_root id ped05906
check "purge leaves no unit link" test ! -e "$root/etc/systemd/system/multi-user.target.wants/ped-appserver.service"
check "a second install over the kept user" in_root dpkg -i /tmp/ped-appserver.deb

echo "clean root: $passes passed, $failures failed"
[ $failures -eq 0 ]
