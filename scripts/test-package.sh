#!/usr/bin/env bash
# Checks the release packages as a user receives them (scripts/package.sh
# makes them). The Debian packages kelotorvane and obs-kelotorvane: installed
# with dpkg, then from the installed paths and with nothing of ours in the
# environment the element is listed and runs a short pipeline, kelo_render and
# kelo_bench say the package's version, kelo_render renders two frames of the
# demo through the installed plugin, and the OBS module, in OBS's module
# folder, loads into libobs (under Xvfb), takes the installed plugin file and
# registers the filter; then both are removed and none of their files may
# remain. The Windows zip: its files, and the DLL's export and import tables.
# Installing writes into /usr, so this needs root (or sudo); the packages are
# removed again on every way out. About 30 s. `--fields`: only the Debian
# package's control fields (what it depends on and recommends), no install
# and no zip.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")/.." && pwd)"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
pkg=kelotorvane
obspkg=obs-kelotorvane

# one GLOB: the single file it matches, else an error.
one() {
  local found=($1)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || { echo "test-package: expected one $1 (run scripts/package.sh)" >&2; exit 1; }
  echo "${found[0]}"
}
fields_only=0; [ "${1:-}" = "--fields" ] && fields_only=1
deb="$(one "$here/build/linux/packages/${pkg}_*_amd64.deb")"
obsdeb="$(one "$here/build/linux/packages/${obspkg}_*_amd64.deb")"
[ $fields_only -eq 1 ] || zip="$(one "$here/build/windows/packages/KeloTorvane-*-windows-x64.zip")"
version="$(dpkg-deb -f "$deb" Version)"

status=0
check() {  # check WHAT CONDITION...: one line, ok or FAIL
  local what="$1"; shift
  if "$@"; then echo "  ok    $what"; else echo "  FAIL  $what"; status=1; fi
}
contains() { grep -qF -- "$2" <<< "$1"; }
installed() { dpkg-query -W -f='${Status}' "${1:-$pkg}" 2>/dev/null | grep -q "ok installed"; }

for p in "$obspkg" "$pkg"; do
  if [ $fields_only -eq 0 ] && installed "$p"; then
    echo "test-package: $p is installed on this machine; this check installs and removes it: remove it first (dpkg -r $p)" >&2
    exit 1
  fi
done
work="$(mktemp -d)"
cleanup() {
  [ $fields_only -eq 1 ] || for p in "$obspkg" "$pkg"; do if installed "$p"; then $SUDO dpkg --purge "$p" > /dev/null || true; fi; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "Debian packages $(basename "$deb"), $(basename "$obsdeb")"
depends="$(dpkg-deb -f "$deb" Depends)"
check "depends on the run-time libraries only: $depends" \
  bash -c '! grep -Eq "(-dev|wine|mingw|cmake|build-essential|googletest|xvfb)" <<< "$1"' _ "$depends"
# depends_on NAME: NAME is one of the entries (a version constraint aside).
depends_on() { sed 's/ *([^)]*)//g; s/ *, */\n/g' <<< "$depends" | grep -qx -- "$1"; }
# The drawing driver, which nothing links (dpkg-shlibdeps cannot find it),
# and libraries the binaries link, which dpkg-shlibdeps finds.
for needed in libgl1-mesa-dri libc6 libglew2.2 libegl1 libgstreamer1.0-0; do
  check "depends on $needed" depends_on "$needed"
done
check "recommends ffmpeg" contains "$(dpkg-deb -f "$deb" Recommends)" ffmpeg
obsdepends="$(dpkg-deb -f "$obsdeb" Depends)"
check "$obspkg depends on libobs and on $pkg $version: $obsdepends" \
  bash -c 'grep -q "libobs0" <<< "$1" && grep -qF "$2 (= $3)" <<< "$1"' _ "$obsdepends" "$pkg" "$version"
check "$obspkg is version $version" test "$(dpkg-deb -f "$obsdeb" Version)" = "$version"
[ $fields_only -eq 1 ] && exit $status
# Their files (directories aside), as dpkg will place them.
mapfile -t files < <(for d in "$deb" "$obsdeb"; do dpkg-deb --fsys-tarfile "$d" | tar -t; done | grep -v '/$' | sed 's|^\.||')
mapfile -t dirs < <(for d in "$deb" "$obsdeb"; do dpkg-deb --fsys-tarfile "$d" | tar -t; done | grep '/$' | sed 's|^\.||; s|/$||' |
  grep -v '^$' | sort -u)

$SUDO dpkg -i "$deb" "$obsdeb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
check "installs" installed
check "installs $obspkg" installed "$obspkg"

# As a user runs them: a clean environment (a fresh home keeps GStreamer's
# registry from an earlier scan out of it), the installed programs on PATH.
mkdir -p "$work/home" "$work/run"
clean() { (cd "$work/run" && env -i PATH=/usr/bin:/bin HOME="$work/home" "$@"); }
libdir="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
plugin="$libdir/kelotorvane/KeloTorvane.so"
gstdir="$(pkg-config --variable=pluginsdir gstreamer-1.0)"
check "plugin file at $plugin" test -f "$plugin"
check "element at $gstdir/libgstkelotorvane.so" test -f "$gstdir/libgstkelotorvane.so"

inspect="$(clean gst-inspect-1.0 kelotorvane 2>&1 || true)"
check "gst-inspect-1.0 kelotorvane: version $version" bash -c 'grep -Eq "^ +Version +$2\$" <<< "$1"' _ "$inspect" "$version"
check "gst-inspect-1.0 kelotorvane: licence MIT/X11" bash -c 'grep -Eq "^ +License +MIT/X11\$" <<< "$1"' _ "$inspect"
check "gst-inspect-1.0 kelotorvane: reads the installed plugin file" contains "$inspect" "Default: \"$plugin\""
check "gst-inspect-1.0 kelotorvane: the plugin's parameters as properties" contains "$inspect" "render-scale"

# Three small frames through the element; the same without it must differ.
frames() {
  rm -f "$work/run/frames.raw"
  clean gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,format=RGBA,width=160,height=90,framerate=30/1 \
    "$@" ! filesink location="$work/run/frames.raw" > "$work/gst.log" 2>&1 || cat "$work/gst.log" >&2
  stat -c %s "$work/run/frames.raw" 2> /dev/null || echo 0
}
through="$(frames ! kelotorvane palette=toxic)"; cp "$work/run/frames.raw" "$work/run/through.raw" 2> /dev/null || true
plain="$(frames)"
check "pipeline through kelotorvane: 3 frames of 160x90 RGBA ($through bytes)" test "$through" -eq $((3 * 160 * 90 * 4))
check "pipeline through kelotorvane: the frames are changed" \
  bash -c 'test -s "$1" && test -s "$2" && ! cmp -s "$1" "$2"' _ "$work/run/through.raw" "$work/run/frames.raw"

check "kelo_render --version: kelo_render $version" test "$(clean kelo_render --version)" = "kelo_render $version"
check "kelo_bench --version: kelo_bench $version" test "$(clean kelo_bench --version)" = "kelo_bench $version"
check "kelo_render reads the installed plugin file" contains "$(clean kelo_render --list-params | head -1)" "($plugin)"
clean kelo_render -q -n 2 -s 320x180 -o demo > "$work/render.log" 2>&1 || cat "$work/render.log"
check "kelo_render: two demo frames" test "$(ls "$work/run/demo" 2> /dev/null | tr '\n' ' ')" = "frame_0001.png frame_0002.png "

# The OBS module where OBS looks for system modules (libobs's libdir), loaded
# as OBS loads it, by a small probe built against the installed libobs.
obsdir="$(pkg-config --variable=libdir libobs)/obs-plugins"
module="$obsdir/kelo-torvane.so"
check "OBS module at $module (OBS's module folder)" test -f "$module"
check "the plugin file is not in OBS's module folder" test ! -e "$obsdir/KeloTorvane.so"
probe="$work/obs_module_probe"
if cc -Wall -Wextra -Werror -o "$probe" "$here/tests/obs/obs_module_probe.c" $(pkg-config --cflags --libs libobs x11) \
     > "$work/probe-build.log" 2>&1; then
  "$here/tests/obs/with_xvfb.sh" bash -c 'cd "$1" && env -i PATH=/usr/bin:/bin HOME="$2" DISPLAY="$DISPLAY" "$3" "$4"' _ \
    "$work/run" "$work/home" "$probe" "$module" > "$work/probe.log" 2>&1 || true
else
  cat "$work/probe-build.log"
fi
loaded="$(cat "$work/probe.log" 2> /dev/null || true)"
check "OBS loads the module: it takes the installed plugin file" contains "$loaded" "[Kelo Torvane] plugin file $plugin ("
check "OBS loads the module: it registers the filter Kelo Torvane" contains "$loaded" "filter: Kelo Torvane"
check "OBS loads the module: no warning from it" bash -c '! grep -F "[Kelo Torvane]" <<< "$1" | grep -qi "warning\|cannot\|passes the picture"' _ "$loaded"

$SUDO dpkg -r "$obspkg" "$pkg" > "$work/dpkg.log" 2>&1 || cat "$work/dpkg.log"
check "removes" bash -c "! dpkg-query -W -f='\${Status}' $pkg 2>/dev/null | grep -q 'ok installed'"
check "removes $obspkg" bash -c "! dpkg-query -W -f='\${Status}' $obspkg 2>/dev/null | grep -q 'ok installed'"
left=()
for f in "${files[@]}"; do [ -e "$f" ] || [ -L "$f" ] && left+=("$f"); done
# Its folders too, unless another package owns them (/usr/bin, ...).
for d in "${dirs[@]}"; do [ -d "$d" ] && ! dpkg-query -S "$d" > /dev/null 2>&1 && left+=("$d/"); done
check "none of their ${#files[@]} files is left${left:+: ${left[*]}}" test ${#left[@]} -eq 0

echo "Windows zip $(basename "$zip")"
top="KeloTorvane-$version-windows-x64"
listing="$(cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')"
check "holds exactly the DLL, the licence and the notes: $listing" \
  test "$listing" = "$top/INSTALLING.txt $top/KeloTorvane.dll $top/LICENSE.txt "
(cd "$work" && cmake -E tar xf "$zip")
check "the notes say where the DLL goes and the log marker" \
  bash -c 'grep -q "Extra Effects" "$1" && grep -q "perf_on" "$1" && grep -q "$2" "$1"' _ "$work/$top/INSTALLING.txt" "$version"
check "the licence is MIT" bash -c 'head -1 "$1" | grep -q "^MIT License"' _ "$work/$top/LICENSE.txt"
dump="$(x86_64-w64-mingw32-objdump -p "$work/$top/KeloTorvane.dll" 2> /dev/null || true)"
imports="$(sed -n 's/.*DLL Name: \([^ \t]*\).*/\1/p' <<< "$dump" | sort | tr '\n' ' ')"
check "the DLL imports only KERNEL32, msvcrt, OPENGL32: $imports" test "$imports" = "KERNEL32.dll OPENGL32.dll msvcrt.dll "
# The export name table: the lines "[ n] name" after "[Ordinal/Name Pointer] Table".
exports="$(awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^[ \t]*\[ *[0-9]+\][ \t]+[^ \t]+[ \t]*$/ {print $NF; next} t {t = 0}' \
  <<< "$dump" | sort | tr '\n' ' ')"
check "the DLL exports exactly plugMain and SetLogCallback: $exports" test "$exports" = "SetLogCallback plugMain "

[ "$status" -eq 0 ] && echo "packages: ok" || echo "packages: FAILED"
exit "$status"
