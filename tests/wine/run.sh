#!/usr/bin/env bash
# ctest's emulator for the Windows test programs: run.sh DIR program args...
# Runs the program under Wine inside the session that session.sh started.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/env.sh" "$1"
shift
[ -s "$session_dir/display" ] || { echo "no Wine session in $session_dir (session.sh start)" >&2; exit 1; }
export DISPLAY="$(cat "$session_dir/display")"
exec "$WINE" "$@"
