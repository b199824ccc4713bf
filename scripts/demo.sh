#!/usr/bin/env bash
# The main command: installs what is missing, builds the Linux plugin, the
# renderer and the benchmark, renders the built-in demo scene through the
# plugin (headless, on llvmpipe) as a seamless loop and prints where the
# frames and the MP4 are. Extra arguments go to kelo_render, e.g.
# ./scripts/demo.sh --set Palette=Toxic --frames 60
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
"$here/scripts/setup.sh"
(cd "$here" && cmake --preset linux) > "$here/build-linux-configure.log" 2>&1 \
  || { cat "$here/build-linux-configure.log"; exit 1; }
rm -f "$here/build-linux-configure.log"
(cd "$here" && cmake --build --preset linux -j "$jobs" --target kelo_render kelo_bench)
out="$here/out/demo"
echo
"$here/build/linux/tools/kelo_render" --out "$out" --video "$out/demo.mp4" --loop 1 "$@"
