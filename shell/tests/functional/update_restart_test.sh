#!/usr/bin/env bash
# The self-update as a user meets it: an installed release (unpacked from its archive) runs signed
# in against the real backend, whose releases folder holds a newer signed release. The interface's
# watcher checks, the shell downloads, verifies and installs it in place, the banner says
# "Update VERSION is ready.", "Restart now" relaunches, and the process then runs the new release.
# Usage: update_restart_test.sh OLD_ARCHIVE RELEASES_DIR path/to/tavelo-server BACKEND_URL
# (the archives as scripts/package.sh makes them, both built with the same public key and an
# automation build, the newer one the only release in RELEASES_DIR).
set -euo pipefail

old_archive=$(realpath "${1:?usage: $0 OLD_ARCHIVE RELEASES_DIR path/to/tavelo-server BACKEND_URL}")
releases=$(realpath "${2:?missing the releases folder}")
server=$(realpath "${3:?missing the server binary}")
backend_url=${4:?missing the backend URL}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/stack.sh"

# The first check runs 5 s after start; a download and install of a sanitizer build takes a while.
readonly ready_limit_tenths=1200

if [[ -z ${TAVELO_UPDATE_INNER:-} ]]; then
  export TAVELO_UPDATE_INNER=1
  run_isolated "$0" "$@"
fi

work=$(mktemp -d)
driver_pid=""
session=""
backend_pid=""
cleanup() {
  [[ -n $session ]] && curl -s -X DELETE "$base/session/$session" >/dev/null 2>&1 || true
  [[ -n $driver_pid ]] && kill "$driver_pid" 2>/dev/null || true
  [[ -s $work/pid ]] && kill "$(cat "$work/pid")" 2>/dev/null || true
  [[ -n $backend_pid ]] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

failures=0
pass() { printf 'ok    %s\n' "$1"; }
fail() { printf 'FAIL  %s\n' "$1"; failures=$((failures + 1)); }
check_eq() { if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }

# The install: lib/tavelo as `make install` and the release archive lay it out.
app="$work/prefix/lib/tavelo"
mkdir -p "$work/prefix/lib"
tar -xzf "$old_archive" -C "$work/prefix/lib"
old_version=$(cat "$app/tavelo-release")
new_archive=$(ls "$releases"/tavelo-*-linux-*.tar.gz | head -n1)
new_version=$(tar -xzOf "$new_archive" tavelo/tavelo-release)
new_sum=$(tar -xzOf "$new_archive" tavelo/tavelo | sha256sum | cut -d' ' -f1)

TAVELO_RELEASES_DIR=$releases start_backend "$server" "$backend_url" "$work"
printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
tokens=$(sign_in "$backend_url" "$work")
for key in accessToken refreshToken; do
  jq -j --arg k "$key" '.[$k]' <<<"$tokens" | secret-tool store --label="$key" service com.orvane.tavelo account "$key"
done

cat >"$work/tavelo-under-test" <<WRAPPER
#!/usr/bin/env bash
(
  "$app/tavelo" "\$@" 2>>"$work/shell.log" &
  echo \$! >"$work/pid"
  wait \$!
) &
wait
WRAPPER
chmod +x "$work/tavelo-under-test"

port=$(free_port)
base="http://127.0.0.1:$port"
WebKitWebDriver --port="$port" >"$work/driver.log" 2>&1 &
driver_pid=$!
for _ in $(seq 100); do curl -sf "$base/status" >/dev/null 2>&1 && break; sleep 0.1; done
request() { curl -s -X "$1" "$base$2" -H 'Content-Type: application/json' ${3:+--data "$3"} | jq -c '.value'; }
run_script() { request POST "/session/$session/execute/sync" "$(jq -nc --arg s "$1" '{script: $s, args: []}')"; }

caps=$(jq -nc --arg bin "$work/tavelo-under-test" \
  '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}}}')
session=$(request POST /session "$caps" | jq -r '.sessionId // empty')
[[ -n $session ]] || { echo "no WebDriver session"; cat "$work/driver.log" "$work/shell.log"; exit 1; }

banner='const b = [...document.querySelectorAll("[role=status]")].find((e) => e.textContent.includes("is ready."));
  return b ? b.querySelector("span").textContent : "";'
shown=""
for _ in $(seq "$ready_limit_tenths"); do
  shown=$(run_script "$banner" | jq -r '.')
  [[ -n $shown ]] && break
  sleep 0.1
done
check_eq "the banner offers the installed release" "Update $new_version is ready." "$shown"
check_eq "the install folder holds the new release" "$new_version" "$(cat "$app/tavelo-release")"
check_eq "nothing is left beside the install folder" "tavelo" "$(ls -A "$work/prefix/lib" | paste -sd' ')"
pid=$(cat "$work/pid")
check_eq "the running process still runs the old, replaced executable" "yes" \
  "$([[ $(readlink "/proc/$pid/exe") == *"(deleted)" ]] && echo yes || echo no)"

run_script 'const b = [...document.querySelectorAll("button")].find((e) => e.textContent === "Restart now"); b.click(); return true;' >/dev/null || true
# The same process starts the new executable in place of the old one.
running=""
for _ in $(seq 300); do
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
  if [[ -n $exe && $exe != *"(deleted)" ]]; then running=$(sha256sum "/proc/$pid/exe" | cut -d' ' -f1); break; fi
  sleep 0.1
done
check_eq "after Restart now the process runs the new release ($old_version -> $new_version)" "$new_sum" "$running"
sleep 8
check_eq "the new release keeps running after its own first check" "yes" "$(kill -0 "$pid" 2>/dev/null && echo yes || echo no)"
check_eq "the new release's check installs nothing again" "$new_version" "$(cat "$app/tavelo-release")"

if ((failures)); then
  echo "--- shell log ---"; tail -n 40 "$work/shell.log"
  echo "--- backend log ---"; tail -n 20 "$work/backend.log"
  exit 1
fi
