#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests and benchmarks, sourced by test.sh and
# bench/run.sh. `ped_pg_start` creates it in a temporary folder (initdb), serves it on a Unix
# socket in that folder under a free port number, and exports PED_TEST_PG_URL (a SOCI/libpq
# connection text naming its maintenance database); `ped_pg_stop` stops it and removes the folder.
# Run as root, the cluster belongs to the unprivileged system user "pedtest" (created if missing),
# since PostgreSQL refuses to run as root.

ped_pg_bindir() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
      echo "$d"
      return 0
    fi
  done
  if command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1; then
    dirname "$(command -v initdb)"
    return 0
  fi
  echo "PostgreSQL (initdb, pg_ctl) not found; install the package postgresql." >&2
  return 1
}

ped_pg_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

ped_pg_start() {
  local bin port
  # useradd and runuser live in sbin, which a plain user's PATH may lack.
  PATH="$PATH:/usr/sbin:/sbin"
  bin=$(ped_pg_bindir) || return 1
  PED_PG_DIR=$(mktemp -d /tmp/ped-pg.XXXXXX)
  PED_PG_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    if ! id pedtest >/dev/null 2>&1; then
      useradd --system --no-create-home --shell /usr/sbin/nologin pedtest || return 1
    fi
    chown pedtest "$PED_PG_DIR"
    PED_PG_AS=(runuser -u pedtest --)
  fi
  port=$(ped_pg_free_port)
  # Trust is safe here: the only way in is the socket inside a folder of mode 0700.
  "${PED_PG_AS[@]}" "$bin/initdb" -D "$PED_PG_DIR/data" -U pedtest --auth=trust -E UTF8 \
    --locale=C.UTF-8 >"$PED_PG_DIR/initdb.log" 2>&1 || { cat "$PED_PG_DIR/initdb.log" >&2; return 1; }
  # Durability is of no use to a cluster thrown away after the run.
  "${PED_PG_AS[@]}" "$bin/pg_ctl" -D "$PED_PG_DIR/data" -l "$PED_PG_DIR/server.log" -w -s \
    -o "-p $port -k $PED_PG_DIR -c listen_addresses= -c max_connections=600 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start || { cat "$PED_PG_DIR/server.log" >&2; return 1; }
  PED_PG_BIN=$bin
  export PED_TEST_PG_URL="postgresql:host=$PED_PG_DIR port=$port user=pedtest dbname=postgres"
  echo "PostgreSQL test cluster on $PED_PG_DIR, port $port"
}

ped_pg_stop() {
  [ -n "${PED_PG_DIR:-}" ] || return 0
  if [ -d "$PED_PG_DIR/data" ]; then
    "${PED_PG_AS[@]}" "$PED_PG_BIN/pg_ctl" -D "$PED_PG_DIR/data" -m fast -w -s stop >/dev/null 2>&1 || true
  fi
  rm -rf "$PED_PG_DIR"
  PED_PG_DIR=
  unset PED_TEST_PG_URL
}
