#!/usr/bin/env bash
# Builds the Linux plugin (with the host library and tests) and the Windows
# x86-64 DLL. Prints where the two plugin binaries are.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$here/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$here/build-linux-configure.log" 2>&1 \
  || { cat "$here/build-linux-configure.log"; exit 1; }
rm -f "$here/build-linux-configure.log"
cmake --build "$here/build/linux" -j "$jobs"
cmake -S "$here" -B "$here/build/windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" > "$here/build-windows-configure.log" 2>&1 \
  || { cat "$here/build-windows-configure.log"; exit 1; }
rm -f "$here/build-windows-configure.log"
cmake --build "$here/build/windows" -j "$jobs"
echo
echo "Linux plugin:   $here/build/linux/KeloTorvane.so"
echo "Windows plugin: $here/build/windows/KeloTorvane.dll"
