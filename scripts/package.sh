#!/usr/bin/env bash
# Builds a signed release of the desktop application: the install folder (lib/tavelo: the
# executable with its interface packed in, and the release marker) as a reproducible tar.gz,
# its minisign signature, and the release's details for the update feed, all written into the
# releases folder that `tavelo-server --releases-dir` serves.
#
# Settings (environment), none of them kept in the repository:
#   TAVELO_VERSION                 the release's semantic version (default 1.0.0)
#   TAVELO_UPDATER_PUBKEY_FILE     the minisign public key (.pub) builds trust; required
#   TAVELO_SIGNING_KEY             the matching minisign secret key file; required
#   TAVELO_SIGNING_PASSWORD_FILE   a file holding that key's password; without it minisign asks
#                                  on the terminal (or the key has none)
#   TAVELO_BACKEND_URL             the backend the build talks to (https, or loopback http)
#   TAVELO_RELEASE_NOTES           the release notes shown in the manifest (optional)
#   TAVELO_ROLLOUT_PERCENT         the share of installations offered the release at first, 0..100
#                                  (default 100); raise it later in tavelo-VERSION.json
#   TAVELO_RELEASES_DIR            where the release goes (default build/releases)
#   TAVELO_PACKAGE_BUILD_DIR       the build folder (default build/package, release preset)
#   TAVELO_PACKAGE_PRESET          the CMake preset (default release)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
say() { printf 'package: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

version=${TAVELO_VERSION:-1.0.0}
pubkey_file=${TAVELO_UPDATER_PUBKEY_FILE:-}
secret_key=${TAVELO_SIGNING_KEY:-}
releases=${TAVELO_RELEASES_DIR:-$root/build/releases}
build=${TAVELO_PACKAGE_BUILD_DIR:-$root/build/package}
preset=${TAVELO_PACKAGE_PRESET:-release}

[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]] || die "TAVELO_VERSION is not a semantic version: $version"
rollout=${TAVELO_ROLLOUT_PERCENT:-100}
[[ $rollout =~ ^[0-9]+$ ]] && ((10#$rollout <= 100)) || die "TAVELO_ROLLOUT_PERCENT must be a whole number from 0 to 100: $rollout"
[[ -n $pubkey_file ]] || die "no public key: set TAVELO_UPDATER_PUBKEY_FILE to the minisign .pub file (a build without one cannot update itself)"
[[ -r $pubkey_file ]] || die "cannot read the public key $pubkey_file"
[[ -n $secret_key && -r $secret_key ]] || die "no signing key: set TAVELO_SIGNING_KEY to the minisign secret key file"
command -v minisign >/dev/null || die "minisign is missing (make bootstrap)"
pubkey=$(base64 -w0 <"$pubkey_file")
[[ ${#pubkey} -eq 152 ]] || die "$pubkey_file is not a minisign public-key file"

target=linux
arch=$(uname -m)
name="tavelo-$version-$target-$arch.tar.gz"
# Reproducible: every time in the archive is the last commit's, unless the caller fixes one.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}

cmake_args=(-DTAVELO_VERSION="$version" -DTAVELO_UPDATER_PUBKEY="$pubkey")
[[ -n ${TAVELO_BACKEND_URL:-} ]] && cmake_args+=(-DTAVELO_BACKEND_URL="$TAVELO_BACKEND_URL")
say "building $version in $build"
(cd "$root" && cmake --preset "$preset" -B "$build" "${cmake_args[@]}" >/dev/null)
cmake --build "$build" --target tavelo >/dev/null

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null
app="$stage/usr/lib/tavelo"
[[ -x $app/tavelo && -f $app/tavelo-release ]] || die "the install has no application folder at lib/tavelo"
[[ $(cat "$app/tavelo-release") == "$version" ]] || die "the build's version is not $version"

mkdir -p "$releases"
out="$releases/$name"
partial="$stage/$name"
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --format=gnu --mode=go-w \
  -C "$stage/usr/lib" -cf - tavelo | gzip -9 -n >"$partial"

say "signing $name"
comment="tavelo $version $target-$arch"
if [[ -n ${TAVELO_SIGNING_PASSWORD_FILE:-} ]]; then
  minisign -S -s "$secret_key" -m "$partial" -x "$partial.minisig" -t "$comment" <"$TAVELO_SIGNING_PASSWORD_FILE" >/dev/null
else
  minisign -S -s "$secret_key" -m "$partial" -x "$partial.minisig" -t "$comment" >/dev/null
fi
# The pair must match: a release signed with another key than the one built in could never install.
minisign -V -q -p "$pubkey_file" -m "$partial" -x "$partial.minisig" >/dev/null ||
  die "the signing key does not match $pubkey_file"

pub_date=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
jq -n --arg notes "${TAVELO_RELEASE_NOTES:-}" --arg date "$pub_date" --argjson rollout "$((10#$rollout))" \
  '{notes: $notes, pub_date: $date, rollout_percent: $rollout}' \
  >"$releases/tavelo-$version.json"
# The feed offers a release once its signature is beside the archive: any old signature goes
# first, the archive next and its signature last, each by a rename, so a check never sees half a
# file or a signature of another archive.
rm -f "$out.minisig"
cp "$partial" "$releases/.$name.tmp" && mv -f "$releases/.$name.tmp" "$out"
cp "$partial.minisig" "$releases/.$name.minisig.tmp" && mv -f "$releases/.$name.minisig.tmp" "$out.minisig"
say "wrote $out ($(stat -c %s "$out") bytes) and its signature"
