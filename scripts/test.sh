#!/usr/bin/env bash
# The one command for a fresh machine: installs what is missing, builds both
# plugin binaries, runs every test: the Linux tests, then the Windows tests
# against the DLL under Wine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
status=0
ctest --test-dir "$here/build/linux" --output-on-failure -j "$jobs" || status=1
started=$(date +%s)
ctest --test-dir "$here/build/windows" --output-on-failure -j "$jobs" || status=1
echo "Windows tests under Wine: $(($(date +%s) - started)) s"
exit "$status"
