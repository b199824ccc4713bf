#!/usr/bin/env bash
# Fetches GLEW 2.2.0's upstream tarball from Debian's source archive into third_party/cache
# and unpacks it into third_party/glew-2.2.0. Checks the tarball's sha256.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dest="$here/third_party"
tarball="glew_2.2.0.orig.tar.xz"
sha256="971e9bd3e3561e2c33cd1722129a1a44186790e93f4a79e843a0dc8bd1fb1db1"

[ -f "$dest/glew-2.2.0/include/GL/glew.h" ] && exit 0
mkdir -p "$dest/cache"
if [ ! -f "$dest/cache/$tarball" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mirror="$(grep -h -m1 -E '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | awk '{print $2}')"
  [ -n "$mirror" ] || mirror="$(grep -h -m1 -E '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}')"
  [ -n "$mirror" ] || mirror="http://deb.debian.org/debian"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" > "$work/sources.list"
  opts=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq
  (cd "$work" && apt-get "${opts[@]}" source --download-only -qq glew)
  cp "$work/$tarball" "$dest/cache/$tarball"
fi
echo "$sha256  $dest/cache/$tarball" | sha256sum -c --quiet -
tar -xJf "$dest/cache/$tarball" -C "$dest"
[ -f "$dest/glew-2.2.0/include/GL/glew.h" ]
