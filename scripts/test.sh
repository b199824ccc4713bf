#!/usr/bin/env bash
# The one command for a fresh machine: installs what is missing, builds both
# plugin binaries, runs every test: the Linux tests, the Linux tests again
# under ASan, UBSan and LSan (KELO_SANITIZERS=0 leaves them out), the two fast
# libFuzzer harnesses for a minute each (KELO_FUZZ=0 leaves them out), then the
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
# Coverage-guided fuzzing of the picture path and of the command line with the
# plan, a minute each side by side (KELO_FUZZ=0 leaves it out); any finding fails.
if [ "${KELO_FUZZ:-1}" != "0" ]; then
  started=$(date +%s)
  "$here/scripts/fuzz.sh" || status=1
  echo "Fuzzing: $(($(date +%s) - started)) s"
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
