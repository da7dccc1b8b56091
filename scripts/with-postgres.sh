#!/usr/bin/env bash
# Runs a command against a throwaway PostgreSQL 15 server on a free loopback port.
#   scripts/with-postgres.sh <command> [args...]
# The command sees TAVELO_TEST_PG=postgresql://tavelo@127.0.0.1:PORT/tavelo. The server lives in a
# temporary directory owned by the postgres user and is stopped and removed when the command ends.
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $bin/initdb ]] || { echo "with-postgres: PostgreSQL server binaries not found (install postgresql)" >&2; exit 1; }

as_postgres() {
  if [[ $(id -u) -eq 0 ]]; then su postgres -s /bin/sh -c "$*"; else sh -c "$*"; fi
}

dir=$(mktemp -d /tmp/tavelo-pg.XXXXXX)
chmod 755 "$dir"
[[ $(id -u) -eq 0 ]] && chown postgres: "$dir"
cleanup() {
  as_postgres "'$bin/pg_ctl' -D '$dir/data' -m immediate stop" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
       shuf -i 20000-60000 -n 1)

as_postgres "'$bin/initdb' -D '$dir/data' -U tavelo --auth=trust -E UTF8 --no-locale" >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# Durability settings stay at their defaults; only what a short-lived test server needs changes.
as_postgres "'$bin/pg_ctl' -D '$dir/data' -l '$dir/server.log' -w -o \"-h 127.0.0.1 -p $port -k '$dir' -c max_connections=200\" start" >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }
as_postgres "'$bin/createdb' -h 127.0.0.1 -p $port -U tavelo tavelo"

export TAVELO_TEST_PG="postgresql://tavelo@127.0.0.1:$port/tavelo"
"$@"
