#!/usr/bin/env bash
# readme_commands.sh README BUILD_DIR: runs every shell command of the README
# as a newcomer runs them, one after another in one shell, in a scratch
# folder of its own (its HOME too), following the README's build route (the
# build tree BUILD_DIR appears there as build/linux, as in a checkout). A
# command that fails fails the test; each is listed with what was run.
#
# The commands are the lines of the README's ```sh blocks (a line ending in
# '\' goes on to the next). What is not run, and why:
#   sudo apt ...         the packages: scripts/test-package.sh installs, uses and removes them
#   ./scripts/setup.sh   the test command runs it first
#   cmake ...            the test command's own build (this test runs on its result)
#   ./scripts/test.sh    the test command itself
#   ./scripts/demo.sh    a source tree's setup, build and demo render (this test's
#                        own kelo_render line renders the same scene)
# What is changed, so that the whole runs in a minute or two:
#   marked "# needs a camera": v4l2src becomes videotestsrc is-live=true
#   marked "# needs a display": ximagesink, glimagesink, autovideosink become fakesink
#   (a command using one of those unmarked is a failure, and so is a
#   property set on one that the sink itself does not have)
#   gst-launch-1.0: videotestsrc sends 3 buffers (num-buffers=3)
#   ffmpeg: size=WxH becomes size=64x36 and -t N becomes -t 1 (the sample
#     files: one second of 64x36)
#   kelo_render: --size WxH becomes --size 64x36 (added when missing),
#     --frames N becomes --frames 3 (added unless --duration, --preview or
#     --list-params says otherwise), --duration 0.3, --start 0.5,
#     --preview 0.5, --loop 0.1
# A command outside a ```sh block (an inline `gst-launch-1.0 ...` or
# `kelo_render ...`) is a failure too: it would not be run here.
set -u
readme="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run/build" "$work/home" "$work/cmd" "$work/log"
ln -s "$build" "$work/run/build/linux"

# Each command into cmd/NNN.sh, its block's indentation taken off.
awk -v dir="$work/cmd" '
  /^[ \t]*```/ {
    if (!inside && $0 ~ /```sh[ \t]*$/) { inside = 1; match($0, /^[ \t]*/); indent = RLENGTH; next }
    if (inside) { inside = 0; next }
  }
  inside {
    line = substr($0, indent + 1)
    if (!open && (line ~ /^[ \t]*$/ || line ~ /^[ \t]*#/)) next
    if (!open) { n++; file = sprintf("%s/%03d.sh", dir, n) }
    print line > file
    open = (line ~ /\\$/)
    if (!open) close(file)
  }
' "$readme"

failures=0
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

# Inline commands outside the blocks.
inline="$(awk '/^[ \t]*```/ { fenced = !fenced; next } !fenced' "$readme" |
  grep -oE '`(gst-launch-1\.0|kelo_render) [^`]*`' || true)"
[ -z "$inline" ] || fail "commands outside a sh block (put them in one): $inline"

# substitute FILE: the command as this test runs it, on standard output;
# "skip: REASON" when it is not run.
substitute() {
  local c; c="$(cat "$1")"
  case "$c" in
    "sudo apt "*) echo "skip: the package check (scripts/test-package.sh) installs, uses and removes the packages"; return ;;
    "./scripts/setup.sh"*) echo "skip: the test command runs it first"; return ;;
    "cmake "*) echo "skip: the test command's own build"; return ;;
    "./scripts/test.sh"*) echo "skip: the test command itself"; return ;;
    "./scripts/demo.sh"*) echo "skip: a source tree's setup, build and demo render; kelo_render renders the same scene below"; return ;;
  esac
  if grep -q "v4l2src" <<< "$c"; then
    grep -q "# needs a camera" <<< "$c" || { echo "unmarked: v4l2src without \"# needs a camera\""; return; }
    c="$(sed 's/v4l2src/videotestsrc is-live=true/' <<< "$c")"
  fi
  if grep -qE "(ximagesink|glimagesink|autovideosink)" <<< "$c"; then
    grep -q "# needs a display" <<< "$c" || grep -q "needs a camera and a display" <<< "$c" ||
      { echo "unmarked: a display sink without \"# needs a display\""; return; }
    # The properties set on the display sink must be that sink's own (fakesink has others).
    local sink prop
    for sink in $(grep -oE "(ximagesink|glimagesink|autovideosink)" <<< "$c" | sort -u); do
      for prop in $(grep -oE "$sink( +[a-z0-9-]+=[^ !#]+)+" <<< "$c" | grep -oE " [a-z0-9-]+=" | tr -d ' ='); do
        gst-inspect-1.0 "$sink" 2> /dev/null | grep -qE "^  $prop +:" ||
          { echo "unmarked: $sink has no property $prop"; return; }
      done
    done
    c="$(sed -E 's/(ximagesink|glimagesink|autovideosink)/fakesink/g' <<< "$c")"
  fi
  case "$c" in
    gst-launch-1.0*|*" gst-launch-1.0 "*)
      c="$(sed -E 's/num-buffers=[0-9]+/num-buffers=3/g; /num-buffers=/! s/videotestsrc/videotestsrc num-buffers=3/' <<< "$c")" ;;
    ffmpeg*|*"&& ffmpeg "*)
      c="$(sed -E 's/size=[0-9]+x[0-9]+/size=64x36/g; s/-t [0-9.]+/-t 1/g' <<< "$c")" ;;
    kelo_render*)
      c="$(sed -E 's/--size [0-9]+x[0-9]+/--size 64x36/; s/--frames [0-9]+/--frames 3/; s/--duration [0-9.]+/--duration 0.3/;
                  s/--start [0-9.]+/--start 0.5/; s/--preview [0-9.]+/--preview 0.5/; s/--loop [0-9.]+/--loop 0.1/' <<< "$c")"
      local args="${c%%#*}" extra=""
      case "$args" in *--list-params*|*--version*) ;; *)
        grep -q -- "--size" <<< "$args" || extra+=" --size 64x36"
        grep -qE -- "--(frames|duration|preview)" <<< "$args" || extra+=" --frames 3" ;;
      esac
      # The additions go before the comment.
      if [ -n "$extra" ]; then
        if grep -q "#" <<< "$c"; then c="${args%"${args##*[! ]}"}$extra  #${c#*#}"; else c="$c$extra"; fi
      fi ;;
  esac
  echo "$c"
}

# One script: every command in turn, each checked; the environment (export)
# carries from one to the next, as in the reader's shell.
script="$work/all.sh"
: > "$script"
listing="$work/listing"
: > "$listing"
count=0 ran=0
for f in "$work"/cmd/*.sh; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  n="$(basename "$f" .sh)"
  run="$(substitute "$f")"
  case "$run" in
    "skip: "*) printf '%s  %s\n     %s\n' "$n" "$(head -1 "$f")" "${run}" >> "$listing"; continue ;;
    "unmarked: "*) fail "[$n] $(tr '\n' ' ' < "$f"): ${run#unmarked: }"; continue ;;
  esac
  ran=$((ran + 1))
  printf '%s  %s\n     ran: %s\n' "$n" "$(tr '\n' ' ' < "$f")" "$(tr '\n' ' ' <<< "$run")" >> "$listing"
  printf '%s\n' "$run" > "$work/cmd/$n.run"
  cat >> "$script" <<STEP
{
$run
} > "$work/log/$n.log" 2>&1 < /dev/null
status=\$?
if [ \$status -ne 0 ]; then echo "FAIL  [$n] exit \$status: \$(tr '\n' ' ' < "$work/cmd/$n.run")"; tail -n 15 "$work/log/$n.log" | sed 's/^/      /'; failed=\$((failed + 1)); fi
STEP
done
echo 'exit $((failed > 0))' >> "$script"

cat "$listing"
[ "$count" -gt 0 ] || fail "no commands found in $readme"
# A fresh user: none of our variables, a home of its own; GStreamer's
# registry in the scratch folder; Mesa's shader cache where it was (speed only).
cache="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}"
if ! (cd "$work/run" && env -u GST_PLUGIN_PATH -u KELO_TORVANE_PLUGIN_PATH -u KELO_TORVANE_PLUGIN -u FX_PERF \
        HOME="$work/home" XDG_CACHE_HOME="$cache" GST_REGISTRY="$work/registry.bin" failed=0 bash "$script"); then
  failures=$((failures + 1))
fi
echo "README commands: $count, run $ran, $((count - ran)) not run (reasons above)"
[ "$failures" -eq 0 ] && echo "README commands: ok" || echo "README commands: FAILED"
exit $((failures > 0))
