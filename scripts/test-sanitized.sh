#!/usr/bin/env bash
# The Linux tree again with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (build/linux-asan), and its whole test suite, the short fuzz
# run included. Any sanitizer report fails the test that made it. Under the
# sanitizers the slowest GPU tables run reduced (KELO_REDUCED_TABLES).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$here/build/linux-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELO_SANITIZE=ON \
  > "$here/build-asan-configure.log" 2>&1 || { cat "$here/build-asan-configure.log"; exit 1; }
rm -f "$here/build-asan-configure.log"
cmake --build "$here/build/linux-asan" -j "$jobs"
started=$(date +%s)
status=0
# intercept_tls_get_addr=0: LeakSanitizer's stop-the-world walks every
# thread's dynamic TLS blocks as it tracked them; with llvmpipe's many
# threads (one a core) a block of a library loaded and unloaded again leaves
# a stale entry whose walk crashes the tracer ("Tracer caught signal 11",
# about half the runs of a GL test on a 15-core machine). Static TLS and every
# stack are still scanned.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
KELO_REDUCED_TABLES=1 \
  ctest --test-dir "$here/build/linux-asan" --output-on-failure -j "$jobs" || status=1
echo "Linux tests under ASan, UBSan and LSan: $(($(date +%s) - started)) s"
exit "$status"
