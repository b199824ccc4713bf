#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Idempotent: packages already present are skipped, the GLEW source is fetched once.
# With --runtime, only what the installed programs (the plugin file, the
# GStreamer element, kelo_render, kelo_bench) and the README's commands need
# to run (H.264 in and out of GStreamer: libav and ugly; ximagesink: x): no
# compilers, Wine or test tools.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
profile=full
case "${1:-}" in
  "") ;;
  --runtime) profile=runtime ;;
  *) echo "usage: scripts/setup.sh [--runtime]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake pkg-config ccache
  libgtest-dev libgmock-dev googletest
  libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 xvfb libglx-mesa0
  xz-utils ca-certificates
  libstb-dev libcli11-dev ffmpeg fonts-dejavu-core
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-gl gstreamer1.0-tools gstreamer1.0-plugins-good
  gstreamer1.0-plugins-base gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x
  glslang-tools
  obs-studio libobs-dev libx11-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev
  clang libclang-rt-14-dev llvm
)
# What the installed programs load, draw with and call at run time.
runtime_packages=(
  libglew2.2 libegl1 libopengl0 libegl-mesa0 libgl1-mesa-dri libstb0
  libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 libgstreamer-gl1.0-0 gstreamer1.0-tools gstreamer1.0-plugins-base
  gstreamer1.0-gl gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x ffmpeg fonts-dejavu-core libpng16-16 libjpeg62-turbo zlib1g
)
[ "$profile" = runtime ] && packages=("${runtime_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# GLEW 2.2.0 source for the static Windows build, from Debian's source archive,
# through a private sources list so /etc/apt stays untouched.
[ "$profile" = runtime ] || "$here/scripts/fetch-glew.sh"
