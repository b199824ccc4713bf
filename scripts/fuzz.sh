#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer under ASan and UBSan (build/linux-fuzz,
# built with clang). With no names it runs the two fast harnesses side by side
# for KELO_FUZZ_SECONDS (60) each: the picture path and the command line with
# the plan. Name harnesses to run others or longer:
#   scripts/fuzz.sh [--seconds N] [picture] [options] [host_calls]
# Each starts from its corpus in tests/fuzz/corpus/NAME (read only) and from
# what earlier runs found (build/linux-fuzz/corpus/NAME). A crash, a sanitizer
# report, a broken invariant, a timeout or a memory overrun is a finding: its
# input is kept in build/linux-fuzz/findings/ and the script exits 1. Each run
# prints its executions and its coverage (edges and features libFuzzer counts).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="$here/build/linux-fuzz"
seconds="${KELO_FUZZ_SECONDS:-60}"
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    picture|options|host_calls) names+=("$1"); shift ;;
    *) echo "usage: scripts/fuzz.sh [--seconds N] [picture] [options] [host_calls]" >&2; exit 2 ;;
  esac
done
[ ${#names[@]} -gt 0 ] || names=(picture options)

command -v clang++ > /dev/null || { echo "fuzz: clang++ is missing: run scripts/setup.sh" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S "$here" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELO_FUZZ=ON \
  -DKELO_BUILD_TESTS=OFF > "$tree.configure.log" 2>&1 || { cat "$tree.configure.log"; exit 1; }
rm -f "$tree.configure.log"
targets=()
for n in "${names[@]}"; do targets+=("${n}_fuzzer"); done
cmake --build "$tree" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" > "$tree/build.log" 2>&1 ||
  { tail -40 "$tree/build.log"; exit 1; }

# Per harness: the longest input, the memory a run may take (a picture up to
# 8192x8192 decodes to 256 MB), and the longest single input.
declare -A max_len=([picture]=4096 [options]=1024 [host_calls]=256)
declare -A rss_mb=([picture]=2048 [options]=2048 [host_calls]=4096)
declare -A timeout_s=([picture]=10 [options]=10 [host_calls]=120)
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/tests/fuzz/mesa_leaks.supp"
mkdir -p "$tree/findings"
pids=()
for n in "${names[@]}"; do
  mkdir -p "$tree/corpus/$n"
  "$tree/${n}_fuzzer" -max_total_time="$seconds" -max_len="${max_len[$n]}" -rss_limit_mb="${rss_mb[$n]}" \
    -timeout="${timeout_s[$n]}" -print_final_stats=1 -artifact_prefix="$tree/findings/${n}-" \
    "$tree/corpus/$n" "$here/tests/fuzz/corpus/$n" > "$tree/$n.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!names[@]}"; do
  n="${names[$i]}"
  code=0
  wait "${pids[$i]}" || code=$?
  log="$tree/$n.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+[[:space:]].*cov: ' "$log" | tail -1 || true)"
  counters="$(sed -n 's/^INFO: Loaded [0-9]* modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$last")"
  corp="$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<< "$last")"
  took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  line="fuzz $n: ${runs:-?} executions${took:+ in $took s}, coverage ${cov:-?} of ${counters:-?} edges (${ft:-?} features), corpus ${corp:-?} inputs"
  if [ "$code" -ne 0 ]; then
    echo "$line: FINDING (exit $code)"
    grep -E "ERROR|SUMMARY|Test unit written|FAULT|GL objects" "$log" | head -20 || true
    status=1
  else
    echo "$line: no finding"
  fi
done
exit "$status"
