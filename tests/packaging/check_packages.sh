#!/usr/bin/env bash
# Checks the two Debian packages of a build folder (cpack -G DEB): what they hold and where, their
# maintainer scripts, their systemd units, and the packaged server started from its unpacked
# files on a demo database, answering a login of the Python client.
#   tests/packaging/check_packages.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${1:?usage: check_packages.sh BUILD_DIR}
failures=0
passes=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }

server_deb=$(ls "$build"/ped-appserver_*.deb 2>/dev/null | head -1)
shell_deb=$(ls "$build"/ped-shell_*.deb 2>/dev/null | head -1)
[ -f "$server_deb" ] || { echo "FAILED: no ped-appserver package in $build"; exit 1; }
[ -f "$shell_deb" ] || { echo "FAILED: no ped-shell package in $build"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- contents ------------------------------------------------------------------------------
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_file() {  # package listing, path
  if grep -qx -- "$2" <<<"$1"; then pass "holds $2"; else fail "lacks $2"; fi
}
server_files=$(contents "$server_deb")
shell_files=$(contents "$shell_deb")
for f in /usr/bin/ped-appserver /usr/lib/ped-appserver/libped_net.so /usr/lib/ped-appserver/libped_platform.so \
         /lib/systemd/system/ped-appserver.service /lib/systemd/system/ped-appserver-backup.service \
         /lib/systemd/system/ped-appserver-backup.timer /etc/ped05906/ped-appserver.conf \
         /usr/share/man/man8/ped-appserver.8.gz /usr/share/doc/ped-appserver/copyright; do
  expect_file "$server_files" "$f"
done
for f in /usr/bin/ped-shell /usr/lib/ped-shell/libPkg_ped05906.so /usr/lib/ped-shell/libped_framework.so \
         /usr/lib/ped-shell/libped_net.so /usr/lib/ped-shell/libped_platform.so /usr/lib/ped-shell/help \
         /usr/share/ped-shell/help/Pedhelp.hlp /usr/share/applications/ped-shell.desktop \
         /usr/share/icons/hicolor/scalable/apps/ped-shell.svg /etc/ped05906/session.ini \
         /usr/share/doc/ped-shell/copyright; do
  expect_file "$shell_files" "$f"
done
# Every file in the places Debian gives a package of its own: nothing under /usr/local, /opt,
# /var, /home, no stray folder at the top.
allowed='^/(etc/ped05906/|lib/systemd/system/|usr/bin/|usr/lib/ped-(appserver|shell)/|usr/share/(doc|man|applications|icons|ped-shell)/)'
for listing in "$server_files" "$shell_files"; do
  while read -r path; do
    case "$path" in */) continue ;; esac
    grep -Eq "$allowed" <<<"$path" || fail "file outside the Debian paths: $path"
  done <<<"$listing"
done
# The two packages share no file, so a desktop can have both or either.
shared=$(comm -12 <(grep -v '/$' <<<"$server_files" | sort) <(grep -v '/$' <<<"$shell_files" | sort))
[ -z "$shared" ] && pass "no file in both packages" || fail "files in both packages: $shared"

# ---- control: dependencies, conffiles, scripts -----------------------------------------------
grep -q 'qt6-translations-l10n' <<<"$(dpkg-deb -f "$shell_deb" Depends)" && pass "ped-shell depends on qt6-translations-l10n" \
  || fail "ped-shell does not depend on qt6-translations-l10n"
grep -q 'libqt6charts6' <<<"$(dpkg-deb -f "$shell_deb" Depends)" && pass "ped-shell depends on libqt6charts6" \
  || fail "ped-shell does not depend on libqt6charts6"
grep -q 'libqt6' <<<"$(dpkg-deb -f "$server_deb" Depends)" && fail "ped-appserver depends on Qt" \
  || pass "ped-appserver does not depend on Qt"
grep -q 'adduser' <<<"$(dpkg-deb -f "$server_deb" Depends)" && pass "ped-appserver depends on adduser" \
  || fail "ped-appserver does not depend on adduser"
for deb in "$server_deb" "$shell_deb"; do
  name=$(dpkg-deb -f "$deb" Package)
  control="$work/control-$name"
  dpkg-deb -e "$deb" "$control"
  while read -r conffile; do
    [ -n "$conffile" ] || continue
    grep -qx -- "$conffile" <<<"$(contents "$deb")" && pass "$name conffile $conffile" || fail "$name conffile $conffile not shipped"
  done <"$control/conffiles"
  for script in preinst postinst prerm postrm; do
    [ -f "$control/$script" ] || continue
    if sh -n "$control/$script"; then pass "$name $script parses"; else fail "$name $script does not parse"; fi
    [ -x "$control/$script" ] || fail "$name $script is not executable"
  done
done

# ---- the units ---------------------------------------------------------------------------------
root="$work/root"
mkdir -p "$root"
if command -v systemd-analyze >/dev/null; then
  # A root with this machine's own units (the targets ours name) and the package over them, so
  # that the binary the units run is the package's.
  mkdir -p "$root/lib/systemd"
  cp -a /lib/systemd/system "$root/lib/systemd/"
  dpkg-deb -x "$server_deb" "$root"
  units=(ped-appserver.service ped-appserver-backup.service ped-appserver-backup.timer)
  status=0
  out=$(cd "$root/lib/systemd/system" && systemd-analyze verify --man=no --root="$root" "${units[@]}" 2>&1) || status=$?
  # Complaints about this machine's own units are not ours; ours must draw none.
  if [ $status -eq 0 ] && ! grep -q "ped-appserver" <<<"$out"; then
    pass "systemd-analyze verify"
  else
    fail "systemd-analyze verify: $out"
  fi
else
  dpkg-deb -x "$server_deb" "$root"
  echo "skipped: systemd-analyze is not installed"
fi

# ---- the packaged server, from its unpacked files ----------------------------------------------
exe="$root/usr/bin/ped-appserver"
if ldd "$exe" | grep -q "not found"; then fail "the packaged server misses a library: $(ldd "$exe" | grep 'not found')"; fi
if ldd "$exe" | grep -q "$build"; then fail "the packaged server loads libraries of the build folder"; fi
"$exe" --help | grep -q -- "--config" && pass "--help names --config" || fail "--help lacks --config"
data="$work/data"
mkdir -p "$data"
"$exe" --init-demo --db "$data/ped.db" --products 40 --session-out "$data/session.ini" 2>"$work/init.log" \
  || { cat "$work/init.log"; fail "--init-demo of the packaged server"; }
conf="$work/ped-appserver.conf"
sed -e "s|^#db = /var/lib/ped05906/ped.db|db = $data/ped.db|" -e 's|^#listen = 0.0.0.0:21190|listen = 127.0.0.1:0|' \
  "$root/etc/ped05906/ped-appserver.conf" >"$conf"
status=0
"$exe" --config "$root/etc/ped05906/ped-appserver.conf" --check-config >/dev/null 2>&1 || status=$?
[ $status -eq 1 ] && pass "the shipped configuration names no database: the service waits" \
  || fail "the shipped configuration does not make --check-config answer 1"
"$exe" --config "$conf" --check-config >/dev/null && pass "--check-config of a configured file" \
  || fail "--check-config refuses a configured file"
"$exe" --config "$conf" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 1 200); do
  line=$(head -n1 "$work/server.out" 2>/dev/null || true)
  if [ -n "$line" ]; then port=${line##*:}; break; fi
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$port" ]; then
  fail "the packaged server did not start: $(cat "$work/server.log")"
else
  if /usr/bin/python3 "$here/login.py" 127.0.0.1 "$port" "$data/session.ini"; then
    pass "the packaged server answers a login"
  else
    fail "the packaged server did not answer a login"
  fi
fi

echo "packages: $passes passed, $failures failed"
[ $failures -eq 0 ]
