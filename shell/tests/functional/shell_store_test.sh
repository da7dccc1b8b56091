#!/usr/bin/env bash
# Starts the real shell (an automation build) under a virtual display and its own D-Bus session,
# drives it with WebKitWebDriver, and calls the key-value store and process commands from the
# page: what they answer, what lands in the per-user data folder, what survives an exit and a new
# start, and how a corrupt file and hostile store names are refused.
# Usage: shell_store_test.sh path/to/tavelo
set -euo pipefail

binary=$(realpath "${1:?usage: $0 path/to/tavelo}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/stack.sh"

if [[ -z ${TAVELO_STORE_INNER:-} ]]; then
  export TAVELO_STORE_INNER=1
  run_isolated "$0" "$@"
fi

for tool in curl jq WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
driver_pid=""
session=""
cleanup() {
  [[ -n $session ]] && curl -s -X DELETE "$base/session/$session" >/dev/null 2>&1 || true
  [[ -n $driver_pid ]] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null || true
  if [[ -s $work/pid && ! -s $work/status ]]; then kill "$(cat "$work/pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The bus may start a keyring when the interface asks for its tokens: its files stay in this run's folder too.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
stores="$XDG_DATA_HOME/com.orvane.tavelo"

failures=0
pass() { printf 'ok    %s\n' "$1"; }
fail() { printf 'FAIL  %s\n' "$1"; failures=$((failures + 1)); }
check_eq() { if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }

# The wrapper records the shell's pid and exit status (see shell_webdriver_test.sh).
cat >"$work/tavelo-under-test" <<WRAPPER
#!/usr/bin/env bash
(
  "$binary" "\$@" 2>>"$work/shell.log" &
  echo \$! >"$work/pid"
  wait \$!
  echo \$? >"$work/status"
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
invoke() { # command args-json: prints {"ok":value} or {"error":message}
  local script='const [command, args, done] = arguments;
    window.__TAVELO__.invoke(command, args).then(
      (value) => done({ ok: value }),
      (error) => done({ error: error instanceof Error ? error.message : "not an Error: " + String(error) }));'
  request POST "/session/$session/execute/async" \
    "$(jq -nc --arg s "$script" --arg c "$1" --argjson a "$2" '{script: $s, args: [$c, $a]}')"
}
start_app() {
  rm -f "$work/pid" "$work/status"
  local caps
  caps=$(jq -nc --arg bin "$work/tavelo-under-test" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}}}')
  session=$(request POST /session "$caps" | jq -r '.sessionId // empty')
  [[ -n $session ]] || { echo "no WebDriver session"; cat "$work/driver.log" "$work/shell.log" 2>/dev/null; exit 1; }
  for _ in $(seq 200); do
    [[ $(run_script 'return typeof window.__TAVELO__?.invoke;') == '"function"' ]] && return 0
    sleep 0.1
  done
  echo "the page never offered the command bridge"; exit 1
}
exit_status() { # waits for the shell to end; prints its status or "still running"
  for _ in $(seq 300); do
    [[ -s $work/status ]] && { cat "$work/status"; return; }
    sleep 0.1
  done
  echo "still running"
}

# --- first run: a store written from the page -----------------------------------------------------------
start_app
s='{"path":"view-state.json"}'
with() { jq -c --argjson s "$s" '. + $s' <<<"$1"; }
check_eq "a store not loaded yet is not found" '{"ok":null}' "$(invoke store_get_store "$s")"
check_eq "a command on a store not loaded says how to load it" \
  '{"error":"the store `view-state.json` is not loaded; load it with `store_load` first"}' \
  "$(invoke store_get "$(with '{"key":"theme"}')")"
check_eq "store_load answers null" '{"ok":null}' "$(invoke store_load "$s")"
check_eq "the loaded store is found" '{"ok":"view-state.json"}' "$(invoke store_get_store "$s")"
check_eq "a value is set" '{"ok":null}' "$(invoke store_set "$(with '{"key":"theme","value":"dark"}')")"
check_eq "an object is set" '{"ok":null}' \
  "$(invoke store_set "$(with '{"key":"columns","value":{"name":true,"width":[120,80]}}')")"
check_eq "set writes at once" '{"columns":{"name":true,"width":[120,80]},"theme":"dark"}' \
  "$(jq -c . "$stores/view-state.json" 2>/dev/null)"
check_eq "get answers the value as set" '{"ok":{"name":true,"width":[120,80]}}' \
  "$(invoke store_get "$(with '{"key":"columns"}')")"
check_eq "has, length and keys" '[{"ok":true},{"ok":false},{"ok":2},{"ok":["columns","theme"]}]' \
  "$(jq -sc . <<<"$(invoke store_has "$(with '{"key":"theme"}')") $(invoke store_has "$(with '{"key":"x"}')")
    $(invoke store_length "$s") $(invoke store_keys "$s")")"
check_eq "delete answers whether the key was there" '[{"ok":true},{"ok":false}]' \
  "$(jq -sc . <<<"$(invoke store_delete "$(with '{"key":"columns"}')") $(invoke store_delete "$(with '{"key":"columns"}')")")"
check_eq "entries" '{"ok":[["theme","dark"]]}' "$(invoke store_entries "$s")"

check_eq "a store name cannot climb out of the data folder" \
  '{"error":"the store name `x/../../../escape.json` may hold only letters, digits, '"'"'.'"'"', '"'"'_'"'"' and '"'"'-'"'"' (no folders)"}' \
  "$(invoke store_load '{"path":"x/../../../escape.json"}')"
check_eq "nor be an absolute path" 'true' \
  "$(invoke store_load '{"path":"/tmp/escape.json"}' | jq '.error | startswith("the store name `/tmp/escape.json`")')"
check_eq "nor be the earlier token file" '{"error":"the store name `auth.json` is reserved"}' \
  "$(invoke store_load '{"path":"auth.json"}')"
check_eq "nothing was written outside the data folder" "" \
  "$(ls "$XDG_DATA_HOME/escape.json" "$work/escape.json" /tmp/escape.json 2>/dev/null || true)"

printf '{"theme": "da' >"$stores/broken.json"
check_eq "a corrupt store file is reported by its path" \
  "{\"error\":\"the store file $stores/broken.json is not valid JSON; it was left as it is\"}" \
  "$(invoke store_load '{"path":"broken.json"}')"
check_eq "and left as it was" '{"theme": "da' "$(cat "$stores/broken.json")"

check_eq "a store without auto-save" '{"ok":null}' "$(invoke store_load '{"path":"draft.json","autoSave":false}')"
invoke store_set '{"path":"draft.json","key":"unsaved","value":1}' >/dev/null
check_eq "keeps its changes in memory until saved" "absent" "$([[ -e $stores/draft.json ]] && echo present || echo absent)"
invoke store_set '{"path":"draft.json","key":"saved","value":2}' >/dev/null
check_eq "save writes them" '{"ok":null}' "$(invoke store_save '{"path":"draft.json"}')"
check_eq "what save wrote" '{"saved":2,"unsaved":1}' "$(jq -c . "$stores/draft.json")"
check_eq "no temporary file is left beside the stores" "" "$(ls -A "$stores" | grep '^\.' || true)"

# --- process_exit ends the run with the asked status ----------------------------------------------------------
check_eq "an exit status out of range is refused" \
  '{"error":"invalid arguments for command `process_exit`: argument `code` must be 0 to 255"}' \
  "$(invoke process_exit '{"code":256}')"
invoke process_exit '{"code":7}' >/dev/null || true
check_eq "process_exit ends the shell with the asked status" "7" "$(exit_status)"
curl -s -X DELETE "$base/session/$session" >/dev/null 2>&1 || true
session=""

# --- the next run finds what the first one stored ---------------------------------------------------------
start_app
invoke store_load "$s" >/dev/null
check_eq "the next run reads the store from disk" '{"ok":[["theme","dark"]]}' "$(invoke store_entries "$s")"
echo '{"theme":"light","added":true}' >"$stores/view-state.json"
check_eq "reload reads the file again" '{"ok":null}' "$(invoke store_reload "$s")"
check_eq "the reloaded contents" '[{"ok":"light"},{"ok":true}]' \
  "$(jq -sc . <<<"$(invoke store_get "$(with '{"key":"theme"}')") $(invoke store_has "$(with '{"key":"added"}')")")"
check_eq "clear empties the store and its file" '{}' "$(invoke store_clear "$s" >/dev/null; jq -c . "$stores/view-state.json")"
invoke process_exit '{"code":0}' >/dev/null || true
check_eq "the second run exits with status 0" "0" "$(exit_status)"

if ((failures)); then
  echo "--- shell log ---"; tail -n 40 "$work/shell.log" 2>/dev/null || true
  exit 1
fi
echo "all store and process checks passed"
