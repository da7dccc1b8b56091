#!/usr/bin/env bash
# Starts the real shell (an automation build) under a virtual display and its own D-Bus session
# with an unlocked gnome-keyring, drives it with WebKitWebDriver over HTTP, and checks what the
# user and the interface see, and what the shell keeps in the keyring.
# Usage: shell_webdriver_test.sh path/to/tavelo
set -euo pipefail

binary=$(realpath "${1:?usage: $0 path/to/tavelo}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Re-run inside a private bus and display, so parallel runs never share either.
if [[ -z ${TAVELO_WEBDRIVER_INNER:-} ]]; then
  export TAVELO_WEBDRIVER_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$binary"
fi

for tool in curl jq WebKitWebDriver gnome-keyring-daemon secret-tool dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
driver_pid=""
session=""
bare_bus_pid=""
cleanup() {
  [[ -n $session ]] && curl -s -X DELETE "$base/session/$session" >/dev/null 2>&1 || true
  [[ -n $driver_pid ]] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null || true
  # A shell that did not exit by itself is stopped here, so no run leaves one behind.
  if [[ -s $work/pid && ! -s $work/status ]]; then kill "$(cat "$work/pid")" 2>/dev/null || true; fi
  [[ -n $bare_bus_pid ]] && kill "$bare_bus_pid" 2>/dev/null || true
  # The keyring daemon ends with the private bus when dbus-run-session returns.
  rm -rf "$work"
}
trap cleanup EXIT

# The keyring's files and sockets and the shell's data directory live in this run's own folder.
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null

failures=0
pass() { printf 'ok    %s\n' "$1"; }
fail() { printf 'FAIL  %s\n' "$1"; failures=$((failures + 1)); }
check_eq() { # name expected actual
  if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi
}

# The driver starts the shell through this wrapper, which records the shell's exit status. The
# recording runs in a child of the wrapper: when the session ends the driver may kill the process
# it started (the wrapper) without waiting, and the shell's own exit must still be seen.
# LeakSanitizer is off for the shell: GTK, fontconfig and WebKit keep process-lifetime caches
# that it reports as leaks in every sanitized GTK program.
# Each start may change the shell's environment through $work/app.env (a bus without a keyring).
cat >"$work/tavelo-under-test" <<WRAPPER
#!/usr/bin/env bash
if [[ -f "$work/app.env" ]]; then source "$work/app.env"; fi
(
  ASAN_OPTIONS=detect_leaks=0 "$binary" "\$@" 2>>"$work/shell.log" &
  echo \$! >"$work/pid"
  wait \$!
  echo \$? >"$work/status"
) &
wait
WRAPPER
chmod +x "$work/tavelo-under-test"

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  return 1
}

port=$(free_port)
base="http://127.0.0.1:$port"
WebKitWebDriver --port="$port" >"$work/driver.log" 2>&1 &
driver_pid=$!
for _ in $(seq 100); do
  curl -sf "$base/status" >/dev/null 2>&1 && break
  sleep 0.1
done

# request METHOD PATH [JSON]: prints the "value" of the answer.
request() {
  local answer
  answer=$(curl -s -X "$1" "$base$2" -H 'Content-Type: application/json' ${3:+--data "$3"})
  jq -c '.value' <<<"$answer"
}
run_script() { # sync script body returning a value
  request POST "/session/$session/execute/sync" "$(jq -nc --arg s "$1" '{script: $s, args: []}')"
}
wait_for() { # script until it returns true, within ~20 s
  for _ in $(seq 200); do
    [[ $(run_script "$1") == true ]] && return 0
    sleep 0.1
  done
  return 1
}
navigate() {
  request POST "/session/$session/url" "$(jq -nc --arg u "$1" '{url: $u}')" >/dev/null
  wait_for 'return document.readyState === "complete";' || true
}

start_app() { # a new WebDriver session, which starts a new shell process
  rm -f "$work/pid" "$work/status"
  local caps
  caps=$(jq -nc --arg bin "$work/tavelo-under-test" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}}}')
  session=$(request POST /session "$caps" | jq -r '.sessionId // empty')
  if [[ -z $session ]]; then
    echo "no WebDriver session"; cat "$work/driver.log" "$work/shell.log" 2>/dev/null; exit 1
  fi
}
stop_app() { # ends the session; prints the shell's exit status
  request DELETE "/session/$session" >/dev/null
  session=""
  for _ in $(seq 300); do
    [[ -s $work/status ]] && break
    sleep 0.1
  done
  cat "$work/status" 2>/dev/null || echo none
}
interface_shown() {
  wait_for 'return document.querySelector(".boot-placeholder") === null && document.getElementById("root").childElementCount > 0;'
}

# An earlier version's plain token file, which the first command of the run moves into the keyring.
# Its keys are not the interface's own, so the interface's session check at start leaves them alone.
earlier_file="$XDG_DATA_HOME/com.orvane.tavelo/auth.json"
mkdir -p "$(dirname "$earlier_file")"
printf '{\n  "earlierKey": "from-the-file",\n  "count": 5\n}' >"$earlier_file"

start_app

# --- the entry page --------------------------------------------------------------------------------
navigate "tavelo://localhost/"
check_eq "entry page title" '"Tavelo Dashboard"' "$(request GET "/session/$session/title")"
check_eq "the page is the app's secure origin" '["tavelo://localhost",true]' \
  "$(run_script 'return [location.origin, window.isSecureContext];')"
if interface_shown; then
  pass "the interface root replaced the start-up placeholder"
else
  fail "the start-up placeholder is still shown: $(run_script 'return document.getElementById("root").innerHTML.slice(0, 300);')"
fi

# --- routes ------------------------------------------------------------------------------------------
navigate "tavelo://localhost/404"
check_eq "/404 answers the not-found page" '"404: This page could not be found."' "$(request GET "/session/$session/title")"
navigate "tavelo://localhost/some/client/route?tab=1"
check_eq "an unknown route answers the entry page" '"Tavelo Dashboard"' "$(request GET "/session/$session/title")"

# --- window size ---------------------------------------------------------------------------------------
check_eq "the window opens at 1440x900" '[1440,900]' "$(request GET "/session/$session/window/rect" | jq -c '[.width, .height]')"
request POST "/session/$session/window/rect" '{"width": 800, "height": 500}' >/dev/null
sleep 0.5
check_eq "the window does not shrink below 1024x680" '[1024,680]' \
  "$(request GET "/session/$session/window/rect" | jq -c '[.width, .height]')"

# --- the command bridge ----------------------------------------------------------------------------------
invoke() { # command args-json: prints {"ok":value} or {"error":message}
  local script='const [command, args, done] = arguments;
    window.__TAVELO__.invoke(command, args).then(
      (value) => done({ ok: value }),
      (error) => done({ error: error instanceof Error ? error.message : "not an Error: " + String(error) }));'
  request POST "/session/$session/execute/async" \
    "$(jq -nc --arg s "$script" --arg c "$1" --argjson a "$2" '{script: $s, args: [$c, $a]}')"
}
navigate "tavelo://localhost/"
check_eq "a granted command answers null" '{"ok":null}' "$(invoke window_toggle_maximize '{}')"
invoke window_toggle_maximize '{}' >/dev/null
check_eq "an unknown command is refused" '{"error":"unknown command `updater_frobnicate`"}' \
  "$(invoke updater_frobnicate '{}')"
check_eq "a missing argument is refused by name" \
  '{"error":"invalid arguments for command `process_exit`: missing required argument `code`"}' \
  "$(invoke process_exit '{}')"
check_eq "a mistyped argument is refused by name" \
  '{"error":"invalid arguments for command `process_exit`: argument `code` must be an integer, got string"}' \
  "$(invoke process_exit '{"code":"0"}')"
check_eq "the bridge cannot be replaced by the page" '"function"' \
  "$(run_script 'try { window.__TAVELO__ = {}; } catch (e) {} return typeof window.__TAVELO__.invoke;')"

# --- token commands over the keyring ----------------------------------------------------------------------
check_eq "the earlier file's token is served" '{"ok":"from-the-file"}' "$(invoke get_token '{"key":"earlierKey"}')"
check_eq "a value that is not a string carried no token" '{"ok":null}' "$(invoke get_token '{"key":"count"}')"
check_eq "the earlier file is removed once moved" "gone" "$([[ -e $earlier_file ]] && echo kept || echo gone)"
check_eq "the moved token is a keyring item" "from-the-file" \
  "$(secret-tool lookup service com.orvane.tavelo account earlierKey 2>&1)"
check_eq "a key never stored reads null" '{"ok":null}' "$(invoke get_token '{"key":"neverStored"}')"
check_eq "an empty value is stored" '{"ok":null}' "$(invoke store_token '{"key":"emptyKey","value":""}')"
check_eq "an empty value reads back empty, not null" '{"ok":""}' "$(invoke get_token '{"key":"emptyKey"}')"
invoke store_token '{"key":"twice","value":"first"}' >/dev/null
invoke store_token '{"key":"twice","value":"second ✓"}' >/dev/null
check_eq "the second store wins" '{"ok":"second ✓"}' "$(invoke get_token '{"key":"twice"}')"
check_eq "a store without a value is refused by name" \
  '{"error":"invalid arguments for command `store_token`: missing required argument `value`"}' \
  "$(invoke store_token '{"key":"accessToken"}')"
check_eq "a read without a key is refused by name" \
  '{"error":"invalid arguments for command `get_token`: missing required argument `key`"}' \
  "$(invoke get_token '{}')"
check_eq "the access token is stored" '{"ok":null}' "$(invoke store_token '{"key":"accessToken","value":"access-1"}')"
check_eq "secret-tool reads the item the shell wrote" "access-1" \
  "$(secret-tool lookup service com.orvane.tavelo account accessToken 2>&1)"
printf other | secret-tool store --label="written by another tool" service com.orvane.tavelo account otherKey
check_eq "clear_tokens answers null" '{"ok":null}' "$(invoke clear_tokens '{}')"
check_eq "after clearing, every key reads null" '[{"ok":null},{"ok":null},{"ok":null}]' \
  "$(jq -sc . <<<"$(invoke get_token '{"key":"accessToken"}') $(invoke get_token '{"key":"twice"}') $(invoke get_token '{"key":"otherKey"}')")"
check_eq "no item of the service is left in the keyring" "" \
  "$(secret-tool search --all service com.orvane.tavelo 2>&1 | grep '^attribute.account' || true)"
invoke store_token '{"key":"kept","value":"across runs"}' >/dev/null

# --- ending the session closes the app with status 0 -----------------------------------------------
check_eq "the app exits with status 0 when the session ends" "0" "$(stop_app)"

# --- a new process finds the tokens -------------------------------------------------------------------------
start_app
check_eq "a new process reads the stored token" '{"ok":"across runs"}' "$(invoke get_token '{"key":"kept"}')"
# A locked keyring hands out no secrets and reports none found: that must not read as "no token".
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/aliases/default >/dev/null
check_eq "a locked keyring is an error, not a missing token" '{"error":"the keyring is locked"}' \
  "$(invoke get_token '{"key":"kept"}')"
stop_app >/dev/null

# --- no Secret Service: a session bus without the keyring and without service activation -----------------
cat >"$work/bare-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bare-bus.conf" --nofork --print-address=3 3>"$work/bare-bus.address" &
bare_bus_pid=$!
for _ in $(seq 50); do [[ -s $work/bare-bus.address ]] && break; sleep 0.1; done
echo "export DBUS_SESSION_BUS_ADDRESS='$(head -n1 "$work/bare-bus.address")'" >"$work/app.env"
start_app
navigate "tavelo://localhost/"
answer=$(invoke get_token '{"key":"kept"}')
check_eq "without a keyring a read is an error, not null" "error" "$(jq -r 'keys[0]' <<<"$answer")"
# The service's absence is reported at once, not discovered by waiting out the call's time limit.
check_eq "without a keyring the error names the cause, not a timeout" "no" \
  "$(jq -r '.error // ""' <<<"$answer" | grep -q 'did not answer within' && echo yes || echo no)"
check_eq "without a keyring a store is an error" "error" \
  "$(invoke store_token '{"key":"accessToken","value":"x"}' | jq -r 'keys[0]')"
if interface_shown; then pass "without a keyring the interface still shows"; else fail "without a keyring the interface did not show"; fi
check_eq "without a keyring other commands still answer" '{"ok":null}' "$(invoke window_toggle_maximize '{}')"
check_eq "the app exits with status 0 without a keyring too" "0" "$(stop_app)"

if ((failures)); then
  echo "--- shell stderr ---"; tail -n 40 "$work/shell.log" 2>/dev/null || true
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
