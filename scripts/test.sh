#!/usr/bin/env bash
# The one command for a fresh machine: installs what is missing, builds both
# plugin binaries, runs every test: the Linux tests, the Linux tests again
# under ASan, UBSan and LSan (KELO_SANITIZERS=0 leaves them out), then the
# Windows tests against the DLL under Wine, then the release packages: made,
# installed, used and removed (KELO_PACKAGES=0 leaves them out).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
status=0
ctest --test-dir "$here/build/linux" --output-on-failure -j "$jobs" || status=1
# The Linux tree under ASan, UBSan and LSan (build/linux-asan).
if [ "${KELO_SANITIZERS:-1}" != "0" ]; then
  "$here/scripts/test-sanitized.sh" || status=1
fi
started=$(date +%s)
ctest --test-dir "$here/build/windows" --output-on-failure -j "$jobs" || status=1
echo "Windows tests under Wine: $(($(date +%s) - started)) s"
# The release packages, made and checked as a user installs them (needs root
# or sudo; KELO_PACKAGES=0 leaves this stage out).
if [ "${KELO_PACKAGES:-1}" != "0" ]; then
  started=$(date +%s)
  { "$here/scripts/package.sh" && "$here/scripts/test-package.sh"; } || status=1
  echo "Packages made and checked: $(($(date +%s) - started)) s"
fi
exit "$status"
