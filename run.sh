#!/usr/bin/env bash
# Builds the module, the server and the shell; on first use creates the demo database and the
# session; starts the application server on a free loopback port and opens the shell on it.
# Extra arguments go to the shell (./run.sh --screenshot out.png, ./run.sh --lista TEXT).
# PED_PREBUILT=DIR runs the programs already built in DIR instead of building (the tests do).
set -euo pipefail
caller_pwd=$PWD
cd "$(dirname "$0")"
source scripts/deps.sh
ped_ensure_packages

if [ -n "${PED_PREBUILT:-}" ]; then
  build=$PED_PREBUILT
else
  build=build/release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPED_BUILD_TESTS=OFF -DPED_BUILD_GUI=ON >/dev/null
  cmake --build "$build" -j "${PED_JOBS:-$(nproc)}" --target ped-appserver ped-shell Pkg_ped05906
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}/ped05906"
mkdir -p "$data"
chmod 700 "$data"
db="$data/demo.db"
session="$data/session.ini"
if [ ! -s "$db" ] || [ ! -f "$session" ]; then
  if [ -e "$db" ]; then
    # A database without its session cannot be logged into: keep it aside, make a new pair.
    mv "$db" "$db.$(date +%Y%m%d%H%M%S).bak"
  fi
  echo "Criando o banco de demonstração em $db"
  "$build/appserver/ped-appserver" --init-demo --db "$db" --session-out "$session" \
    2>>"$data/ped-appserver.log"
fi

# The server picks a free port and says which on its first line.
server_out="$data/ped-appserver.out"
: >"$server_out"
"$build/appserver/ped-appserver" --db "$db" --listen 127.0.0.1:0 >"$server_out" 2>>"$data/ped-appserver.log" &
server=$!
stop_server() {
  if kill -0 "$server" 2>/dev/null; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

port=""
for _ in $(seq 1 200); do
  line=$(grep -m1 '^listening on ' "$server_out" 2>/dev/null || true)
  if [ -n "$line" ]; then
    port=${line##*:}
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "O servidor de aplicação não iniciou; veja $data/ped-appserver.log:" >&2
    tail -n 20 "$data/ped-appserver.log" >&2 || true
    exit 1
  fi
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "O servidor de aplicação não informou sua porta a tempo; veja $data/ped-appserver.log" >&2
  exit 1
fi
# The session names the port the server really listens on, so that a shell started by hand
# (ped-shell --session "$session") reaches it too. Rewritten beside it, owner-only, then moved.
session_tmp=$(umask 077 && mktemp "$session.XXXXXX")
awk -v port="$port" '
  /^\[/ { section = $0 }
  section == "[server]" && /^port=/ { print "port=" port; next }
  { print }
' "$session" >"$session_tmp"
mv -f "$session_tmp" "$session"

# Paths given to the shell are the caller's, not this folder's.
args=()
want_file=0
has_screenshot=0
for a in "$@"; do
  if [ $want_file -eq 1 ]; then
    case "$a" in /*) ;; *) a="$caller_pwd/$a" ;; esac
    want_file=0
  fi
  case "$a" in
    --screenshot) want_file=1; has_screenshot=1 ;;
    --screenshot=*) f=${a#--screenshot=}; case "$f" in /*) ;; *) f="$caller_pwd/$f" ;; esac
                    a="--screenshot=$f"; has_screenshot=1 ;;
  esac
  args+=("$a")
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Sem display (DISPLAY e WAYLAND_DISPLAY vazios): a shell roda fora da tela (offscreen)."
  export QT_QPA_PLATFORM=offscreen
  if [ $has_screenshot -eq 0 ]; then
    # Nobody could see or close an offscreen window: take the picture and finish.
    shot="$PWD/build/ped-shell-offscreen.png"
    echo "Sem --screenshot: a imagem da janela principal vai para $shot"
    args+=(--screenshot "$shot")
  fi
fi

echo "Servidor de aplicação: 127.0.0.1:$port (log: $data/ped-appserver.log)"
echo "Pasta de dados: $data (banco demo.db, sessão session.ini)"
if [ $has_screenshot -eq 0 ]; then
  echo "Para sair: Arquivo → Sair na janela principal (Alt+A, S); o servidor para junto."
fi

set +e
"$build/shell/ped-shell" --session "$session" --log "$data/ped-shell.log" "${args[@]}"
status=$?
set -e
exit $status
