#!/usr/bin/env bash
# The Wine session of one Windows test run: an Xvfb display (Wine's OpenGL goes
# through GLX to Mesa's llvmpipe) and one persistent wineserver on a prefix
# kept under the build tree.
#   session.sh start DIR   stops any earlier session in DIR, starts a new one
#   session.sh stop DIR    stops it (the prefix stays, so the next start is quick)
# Every background process gets its own log file for its output: a child that
# kept ctest's output pipe open would hold ctest until it exited.
set -euo pipefail
action="$1"
dir="$(mkdir -p "$2" && cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh" "$dir"

stop() {
  # The wineserver first: one that outlives its display breaks later runs.
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -f "$dir/xvfb.pid" ]; then
    kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    rm -f "$dir/xvfb.pid"
  fi
  rm -f "$dir/display"
}

case "$action" in
  stop)
    stop
    ;;
  start)
    stop
    rm -f "$dir/display.fd"
    # -displayfd: Xvfb picks a free display number and writes it to the file.
    setsid Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dir/display.fd" \
      >"$dir/xvfb.log" 2>&1 < /dev/null &
    echo $! > "$dir/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$dir/display.fd" ] && break
      sleep 0.1
    done
    [ -s "$dir/display.fd" ] || { echo "Xvfb did not start:"; cat "$dir/xvfb.log"; exit 1; }
    echo ":$(tr -d '[:space:]' < "$dir/display.fd")" > "$dir/display"
    export DISPLAY="$(cat "$dir/display")"
    mkdir -p "$WINEPREFIX"
    "$WINESERVER" -p >"$dir/wineserver.log" 2>&1 < /dev/null
    started=$(date +%s%N)
    "$WINE" wineboot --init >"$dir/wineboot.log" 2>&1 < /dev/null
    echo "wine session: display $DISPLAY, prefix $WINEPREFIX ready in $((($(date +%s%N) - started) / 1000000)) ms"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
