#!/usr/bin/env bash
# The self-update end to end as a maintainer and a user meet it: `make package` cuts two releases
# of an automation build (1.0.0 installed, 1.0.1 published) with a signing key made for this run,
# and the shell's functional test runs the installed one against the real backend's feed until it
# has restarted into the new one. Usage: scripts/test-update-restart.sh [debug-build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build/debug}")
# Both releases come from one build folder: the second rebuilds only what the version touches.
package_build="$root/build/update-e2e"
server="$build/server/tavelo-server"
[[ -x $server ]] || { echo "test-update-restart: $server is missing (build the debug preset first)" >&2; exit 1; }
backend_url=$(sed -n 's/^TAVELO_BACKEND_URL:STRING=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null

package() { # version releases-dir
  TAVELO_VERSION=$1 TAVELO_RELEASES_DIR=$2 TAVELO_UPDATER_PUBKEY_FILE="$work/release.pub" \
    TAVELO_SIGNING_KEY="$work/release.key" TAVELO_BACKEND_URL="$backend_url" \
    TAVELO_PACKAGE_BUILD_DIR="$package_build" TAVELO_PACKAGE_PRESET=debug "$root/scripts/package.sh"
}
package 1.0.0 "$work/installed"
package 1.0.1 "$work/published"
"$root/shell/tests/functional/update_restart_test.sh" "$work/installed/tavelo-1.0.0-linux-$(uname -m).tar.gz" \
  "$work/published" "$server" "$backend_url"
