#!/usr/bin/env bash
# The one command for a fresh machine: installs what is missing, builds both
# plugin binaries, runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
ctest --test-dir "$here/build/linux" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
