#!/usr/bin/env bash
# Renders the logo artwork into the PNGs that are committed, so builds need no image tools:
# the interface's logo (public/images) and the shell's icon set (brand/icons).
set -euo pipefail
cd "$(dirname "$0")"

render() { # size output
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio tavelo-logo.svg -o "$2.tmp.png"
  # Strip metadata chunks (timestamps) so a re-render of unchanged artwork changes no bytes.
  convert "$2.tmp.png" -strip -define png:compression-level=9 "PNG32:$2"
  rm -f "$2.tmp.png"
}

render 256 ../public/images/tavelo-logo.png
for size in 32 128 256; do
  render "$size" "icons/${size}x${size}.png"
done
