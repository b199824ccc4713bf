#!/usr/bin/env bash
# Makes the release packages with CPack and prints where they are: the two
# Debian packages from the Linux tree (build/linux/packages/: kelotorvane, and
# obs-kelotorvane with the OBS module) and the zip for Windows hosts from the
# Windows tree (build/windows/packages/). Builds only what the packages hold;
# scripts/setup.sh installs the tools (libobs-dev among them).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
for tool in cmake cpack g++ x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" > /dev/null || { echo "package: $tool is missing: run scripts/setup.sh first"; exit 1; }
done
"$here/scripts/fetch-glew.sh"
cd "$here"

# quietly LOG COMMAND...: the command's output only when it fails.
quietly() {
  local log="$here/build/$1"; shift
  mkdir -p "$(dirname "$log")"
  "$@" > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
  rm -f "$log"
}
# pack TREE: CPack in build/TREE, the package's path on standard output.
pack() {
  local tree="$here/build/$1"
  rm -rf "$tree/packages"
  quietly "package-$1.log" cpack --config "$tree/CPackConfig.cmake" -B "$tree"
  find "$tree/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \)
}

quietly configure-linux.log cmake --preset linux
cmake --build "$here/build/linux" -j "$jobs" --target KeloTorvane gstkelotorvane kelo_render kelo_bench kelo-torvane
quietly configure-windows.log cmake --preset windows
cmake --build "$here/build/windows" -j "$jobs" --target KeloTorvane
debs="$(pack linux | sort)"
zip="$(pack windows)"
echo
for deb in $debs; do echo "Debian package: $deb"; done
echo "Windows zip:    $zip"
