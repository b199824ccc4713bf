#!/usr/bin/env bash
# Builds the Linux plugin (with the host library and tests) and the Windows
# x86-64 DLL, configured by the presets in CMakePresets.json. Fetches GLEW's
# source for the Windows build when it is missing. Prints where the two plugin
# binaries are.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
for tool in cmake g++ x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" > /dev/null || { echo "build: $tool is missing: run scripts/setup.sh first"; exit 1; }
done
"$here/scripts/fetch-glew.sh"

# configure PRESET: quiet unless it fails.
configure() {
  local log="$here/build-$1-configure.log"
  (cd "$here" && cmake --preset "$1") > "$log" 2>&1 || { cat "$log"; exit 1; }
  rm -f "$log"
}
configure linux
(cd "$here" && cmake --build --preset linux -j "$jobs")
configure windows
(cd "$here" && cmake --build --preset windows -j "$jobs")
echo
echo "Linux plugin:   $here/build/linux/KeloTorvane.so"
echo "Windows plugin: $here/build/windows/KeloTorvane.dll"
