#!/usr/bin/env bash
# Starts the backend (SQLite, demo data, SMS codes on the console) and then the desktop app;
# stops the backend when the app exits. Without a display it serves the interface in a browser instead.
set -euo pipefail
cd "$(dirname "$0")/.."

listen=${TAVELO_LISTEN:-127.0.0.1:8787}
build=build/release
say() { printf 'run: %s\n' "$*"; }

cmake --preset release >/dev/null
cmake --build --preset release --target tavelo-server tavelo

if (exec 3<>"/dev/tcp/${listen%:*}/${listen##*:}") 2>/dev/null; then
  say "something already listens on $listen; stop it first (or set TAVELO_LISTEN=host:port and rebuild with TAVELO_BACKEND_URL to match)"
  exit 1
fi

mkdir -p var
server_args=(--listen "$listen" --db sqlite:var/tavelo.db --demo)
has_display=0
[[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] && has_display=1
((has_display)) || server_args+=(--ui ui/dist)

"$build/server/tavelo-server" "${server_args[@]}" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT INT TERM

for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/${listen%:*}/${listen##*:}") 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { say "the backend did not start (see its output above)"; exit 1; }
  sleep 0.1
done

if ((has_display)); then
  say "backend on http://$listen; opening the desktop app (sign-in codes appear in this terminal)"
  "$build/shell/tavelo" || say "the app exited with status $?"
else
  say "no display found (DISPLAY and WAYLAND_DISPLAY are unset), so the desktop window cannot open."
  say "open http://$listen/ in a browser on this machine instead; sign-in codes appear in this terminal."
  say "press Ctrl+C to stop."
  wait "$server"
fi
