#!/usr/bin/env bash
# Makes the README's picture, docs/kelo-torvane.png: frame 40 of the built-in
# demo scene at 960x540, rendered by kelo_render through the built plugin,
# laid over black (the frames keep the scene's transparent background).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
render="$here/build/linux/tools/kelo_render"
[ -x "$render" ] || { echo "readme-picture: build kelo_render first (scripts/demo.sh does)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$render" -q -n 40 -o "$work"
ffmpeg -v error -y -f lavfi -i color=black:s=960x540 -i "$work/frame_0040.png" \
  -filter_complex "[0][1]overlay=format=auto" -frames:v 1 "$here/docs/kelo-torvane.png"
echo "$here/docs/kelo-torvane.png ($(stat -c %s "$here/docs/kelo-torvane.png") bytes)"
