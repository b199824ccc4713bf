#!/bin/sh
# Debris figures for every material, in one command, on the built plugin and
# (with --before) on another plugin file, one bench binary driving both:
#  1. kelo_bench's debris rows (--debris-only --materials all): live pieces,
#     frame with and without debris, the turn-on window's longest frame, main
#     pass and composite, min/median of the windows;
#  2. the demo scene through kelo_render (60 frames at 960x540, person scope):
#     the whole run's process CPU time (user + system) and wall clock per
#     material against Material=None, min/median of --runs runs.
# Figures, not a test. Needs the Linux tree built with kelo_bench, kelo_render
# and the plugin (scripts/build.sh, or the targets alone); KELO_BENCH,
# KELO_RENDER and BUILD_DIR in the environment name other binaries or trees.
#
#   scripts/bench-debris.sh [--before FILE.so] [--sizes 1280x720[,1920x1080]] [--windows N] [--runs N]
#                           [--out DIR] [--no-bench] [--no-demo]
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/linux}
bench=${KELO_BENCH:-$build/tools/kelo_bench}
render=${KELO_RENDER:-$build/tools/kelo_render}
plugin=$build/KeloTorvane.so
before=""
sizes=1280x720
windows=3
runs=3
out=out/bench-debris
doBench=1
doDemo=1
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-bench) doBench=0; shift ;;
    --no-demo) doDemo=0; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "bench-debris.sh: unknown argument $1 (--help lists them)" >&2; exit 2 ;;
  esac
done
[ -n "${KELO_PLUGIN:-}" ] && plugin=$KELO_PLUGIN
[ -f "$plugin" ] || plugin=$(find "$build" -maxdepth 2 -name 'KeloTorvane*.so' | head -n 1)
need="$plugin ${before:+$before}"
[ $doBench = 1 ] && need="$need $bench"
[ $doDemo = 1 ] && need="$need $render"
for f in $need; do
  [ -e "$f" ] || { echo "bench-debris.sh: missing $f (build kelo_bench, kelo_render and KeloTorvane first)" >&2; exit 1; }
done
mkdir -p "$out"
materials="None Fragment Solid Leaf_Paper Water Viscous Gas_Fire Light Sparks Sand_Dust Digital"

# name=file pairs of the plugins measured
plugins="now=$plugin"
[ -n "$before" ] && plugins="$plugins before=$before"

if [ $doBench = 1 ]; then
  for pair in $plugins; do
    name=${pair%%=*} file=${pair#*=}
    echo "== kelo_bench debris rows, $name: $file" >&2
    "$bench" --plugin "$file" --debris-only --materials all --debris-sizes "$sizes" \
      --debris-windows "$windows" | tee "$out/bench-$name.txt"
  done
fi

if [ $doDemo = 1 ]; then
  frames=$(mktemp -d)
  trap 'rm -rf "$frames"' EXIT
  for pair in $plugins; do
    name=${pair%%=*} file=${pair#*=}
    echo "== demo scene, 60 frames at 960x540, $name: $file" >&2
    table=$out/demo-$name.txt
    echo "material    cpu s min/median   wall s min/median   cpu / None   (demo, 60 frames 960x540, $runs runs)" > "$table"
    noneCpu=""
    for m in $materials; do
      label=$(echo "$m" | tr _ ' ')
      cpus="" walls=""
      r=0
      while [ $r -lt "$runs" ]; do
        /usr/bin/time -o "$frames/time" -f '%e %U %S' "$render" --plugin "$file" --frames 60 \
          --set "Material=$label" -o "$frames" >/dev/null 2>&1
        t=$(tail -n 1 "$frames/time")
        cpus="$cpus $(echo "$t" | awk '{printf "%.2f", $2 + $3}')"
        walls="$walls $(echo "$t" | awk '{printf "%.2f", $1}')"
        r=$((r + 1))
      done
      stats() { echo "$1" | tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.2f/%.2f", v[1], m}'; }
      cpu=$(stats "$cpus") wall=$(stats "$walls")
      med=${cpu#*/}
      [ "$m" = None ] && noneCpu=$med
      ratio=$(awk -v a="$med" -v b="$noneCpu" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
      printf '%-11s %17s %19s %12s\n' "$label" "$cpu" "$wall" "$ratio" | tee -a "$table"
    done
  done
fi
