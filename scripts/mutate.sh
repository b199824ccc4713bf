#!/usr/bin/env bash
# The mutation table (tests/mutations): each planted fault applied alone to a
# scratch copy of this tree, the copy rebuilt (only what the fault changed,
# the scratch build folders persist between rows and runs, ccache does the
# rest), the row's tests run; a fault is caught when they fail. Prints a
# table and "N of M caught" (rows marked equivalent are listed, not counted).
# The working tree is only read: its git status is the same before and after,
# checked at the end (exit 1 if not).
#
#   scripts/mutate.sh                 every row
#   scripts/mutate.sh --row ID ...    the rows named (repeatable)
#   scripts/mutate.sh --filter REGEX  the rows whose id, file or note match
#   scripts/mutate.sh --changed [BASE]
#                                     the rows of files this change touched:
#                                     committed since the merge base with BASE
#                                     (default: origin/main, else main, else
#                                     HEAD~), uncommitted and untracked ones too
#   --all       for a row that slips, the whole Linux suite as well
#   --jobs N    N rows at a time, each in its own scratch copy, the build's
#               -j6 and ctest's -j4 shared between them (default 1)
#   --list      the rows chosen, nothing built
# KELO_MUTATE_DIR: the scratch folder (default build/mutate, kept between runs);
# KELO_MUTATE_TABLE: another table (the script's own test uses one). The tests
# a row runs see KELO_MUTATION=ID: the tree is changed on purpose (the table's
# own test then leaves out the check of every row's text).
# Exit: 0 every counted row caught, 1 a row slipped, 2 a row is wrong (its text
# not found exactly once, its tree does not build, no test matched).
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")/.." && pwd)"
table="${KELO_MUTATE_TABLE:-$here/tests/mutations}"
scratch="${KELO_MUTATE_DIR:-$here/build/mutate}"

rows=() filter="" changed=0 base="" all=0 jobs=1 list=0
while [ $# -gt 0 ]; do
  case "$1" in
    --row) rows+=("$2"); shift 2 ;;
    --filter) filter="$2"; shift 2 ;;
    --changed) changed=1; shift; if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then base="$1"; shift; fi ;;
    --all) all=1; shift ;;
    --jobs) jobs="$2"; shift 2 ;;
    --list) list=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "mutate: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ "$jobs" -ge 1 ] 2>/dev/null || { echo "mutate: --jobs takes a number" >&2; exit 2; }

# Outside a git checkout (a copy of the tree) the files are what find lists
# and there is no status to compare.
in_git=0
git -C "$here" rev-parse --is-inside-work-tree > /dev/null 2>&1 && in_git=1
tree_status() { [ $in_git -eq 0 ] || git -C "$here" status --porcelain=v1 --untracked-files=all; }
tree_files() {
  if [ $in_git -eq 1 ]; then (cd "$here" && git ls-files -co --exclude-standard)
  else (cd "$here" && find . \( -path ./build -o -path ./third_party -o -path ./.git \) -prune -o \( -type f -o -type l \) -print | sed 's|^\./||'); fi
}
status_before="$(tree_status)"

# The files a change touched, for --changed.
touched=""
if [ $changed -eq 1 ]; then
  [ $in_git -eq 1 ] || { echo "mutate: --changed needs a git checkout" >&2; exit 2; }
  if [ -z "$base" ]; then
    for candidate in origin/main main HEAD~; do
      if git -C "$here" rev-parse -q --verify "$candidate^{commit}" > /dev/null &&
         [ "$(git -C "$here" rev-parse "$candidate")" != "$(git -C "$here" rev-parse HEAD)" ]; then
        base="$candidate"; break
      fi
    done
  fi
  [ -n "$base" ] || { echo "mutate: no base to compare with (give --changed BASE)" >&2; exit 2; }
  from="$(git -C "$here" merge-base "$base" HEAD)"
  touched="$( (git -C "$here" diff --name-only "$from"; git -C "$here" ls-files -o --exclude-standard) | sort -u)"
  echo "mutate: the rows of files changed since $base ($(git -C "$here" rev-parse --short "$from"))"
fi

# Rows of the table: ID FILE TREE TESTS KIND FIND REPLACE NOTE, tab-separated
# (read through \x1f: tabs are white space to `read`, and empty fields would merge).
chosen=()
ids=" "
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  IFS=$'\x1f' read -r id file tree tests kind find replace note <<< "${line//$'\t'/$'\x1f'}"
  if [ -z "${note:-}" ]; then echo "mutate: row ${id:-?}: fewer than 8 tab-separated fields" >&2; exit 2; fi
  # --row and the score name rows by their ID: two rows with one ID would be one.
  case "$ids" in *" $id "*) echo "mutate: row $id: the ID is taken by an earlier row" >&2; exit 2 ;; esac
  ids+="$id "
  if [ ${#rows[@]} -gt 0 ]; then
    wanted=0; for r in "${rows[@]}"; do [ "$r" = "$id" ] && wanted=1; done
    [ $wanted -eq 1 ] || continue
  fi
  if [ -n "$filter" ] && ! grep -Eq -- "$filter" <<< "$id $file $note"; then continue; fi
  if [ $changed -eq 1 ] && ! grep -qxF -- "$file" <<< "$touched"; then continue; fi
  chosen+=("$line")
done < "$table"
for r in "${rows[@]}"; do
  grep -q "^$r"$'\t' "$table" || { echo "mutate: no row $r in tests/mutations" >&2; exit 2; }
done
if [ ${#chosen[@]} -eq 0 ]; then echo "mutate: no row chosen"; exit 0; fi

# apply_row FILE FIND REPLACE: FIND (\n, \t, \\ escapes) replaced by REPLACE in
# FILE, which must hold it exactly once; prints the count found.
apply_row() {
  FIND="$2" REPLACE="$3" perl -0777 -i -pe '
    BEGIN { sub unescape { my $s = shift; $s =~ s/\\(n|t|\\)/$1 eq "n" ? "\n" : $1 eq "t" ? "\t" : "\\"/ge; $s }
            $f = unescape($ENV{FIND}); $r = unescape($ENV{REPLACE}); }
    $n = () = /\Q$f\E/g; print STDERR "$n\n"; s/\Q$f\E/$r/ if $n == 1;' "$1" 2>&1 >/dev/null
}

# Every row's text must be in its file exactly once, in the working tree.
errors=0
check_dir="$(mktemp -d)"
trap 'rm -rf "$check_dir"' EXIT
for line in "${chosen[@]}"; do
  IFS=$'\x1f' read -r id file tree tests kind find replace note <<< "${line//$'\t'/$'\x1f'}"
  case "$tree" in linux|windows|script) ;; *) echo "mutate: row $id: tree '$tree' is none of linux, windows, script" >&2; errors=1 ;; esac
  case "$kind" in fault|equivalent) ;; *) echo "mutate: row $id: kind '$kind' is neither fault nor equivalent" >&2; errors=1 ;; esac
  if [ ! -f "$here/$file" ]; then echo "mutate: row $id: no file $file" >&2; errors=1; continue; fi
  cp "$here/$file" "$check_dir/f"
  count="$(apply_row "$check_dir/f" "$find" "$replace")"
  [ "$count" = 1 ] || { echo "mutate: row $id: its text is in $file $count times, not once: $find" >&2; errors=1; }
done
[ $errors -eq 0 ] || exit 2

if [ $list -eq 1 ]; then
  for line in "${chosen[@]}"; do IFS=$'\x1f' read -r id file tree tests kind _ _ note <<< "${line//$'\t'/$'\x1f'}"; printf '%-8s %-10s %-40s %s\n' "$id" "$kind" "$file" "$note"; done
  exit 0
fi

# The scratch copies: the working tree's files (tracked and untracked, not
# ignored), only those that differ copied, so the builds stay incremental.
sync_copy() {
  local copy="$1"
  mkdir -p "$copy"
  local files; files="$(tree_files)"
  while IFS= read -r f; do
    [ -f "$here/$f" ] || continue
    if ! cmp -s "$here/$f" "$copy/$f"; then mkdir -p "$(dirname "$copy/$f")"; cp -P "$here/$f" "$copy/$f"; fi
  done <<< "$files"
  # Files gone from the working tree go from the copy (its build folders stay).
  (cd "$copy" && find . -path ./build -prune -o -path ./third_party -prune -o -type f -print | sed 's|^\./||') |
    while IFS= read -r f; do grep -qxF -- "$f" <<< "$files" || rm -f "$copy/$f"; done
  if [ -d "$here/third_party" ] && [ ! -d "$copy/third_party" ]; then cp -a "$here/third_party" "$copy/"; fi
}

# build TREE: configures once, then builds what changed.
build() {
  local copy="$1" tree="$2" j="$3"
  if [ "$tree" = windows ]; then (cd "$copy" && scripts/fetch-glew.sh) || return 1; fi
  if [ ! -f "$copy/build/$tree/CMakeCache.txt" ]; then (cd "$copy" && cmake --preset "$tree") || return 1; fi
  cmake --build "$copy/build/$tree" -j "$j"
}

# run_tests COPY TREE TESTS J: 0 pass, 1 fail, 3 nothing ran.
run_tests() {
  local copy="$1" tree="$2" tests="$3" j="$4" out
  if [ "$tree" = script ]; then
    (cd "$copy" && KELO_JOBS="$j" bash -c "$tests") && return 0 || return 1
  fi
  out="$(ctest --test-dir "$copy/build/$tree" -R "$tests" -j "$j" --output-on-failure 2>&1)" && rc=0 || rc=1
  echo "$out"
  grep -q "No tests were found" <<< "$out" && return 3
  return $rc
}

# worker N ROWS...: the rows in copy N, one result line each into results.N.
worker() {
  local n="$1"; shift
  local copy="$scratch/copy$n" results="$scratch/results.$n" logs="$scratch/logs"
  local bj=$((6 / jobs)) tj=$((4 / jobs))
  [ $bj -ge 1 ] || bj=1; [ $tj -ge 1 ] || tj=1
  : > "$results"
  mkdir -p "$logs"
  sync_copy "$copy"
  local restore=""
  trap '[ -n "$restore" ] && cp "$here/$restore" "$copy/$restore"' EXIT
  for line in "$@"; do
    IFS=$'\x1f' read -r id file tree tests kind find replace note <<< "${line//$'\t'/$'\x1f'}"
    if [ "$kind" = equivalent ]; then printf '%s\tequivalent\t-\n' "$id" >> "$results"; continue; fi
    local log="$logs/$id.log" result suite="-" buildtree="$tree"
    [ "$tree" = script ] && buildtree=linux
    : > "$log"
    # Unmutated first, so the row's build shows only its own fault's errors.
    if ! build "$copy" "$buildtree" "$bj" >> "$log" 2>&1; then
      printf '%s\tthe unchanged copy does not build\t-\n' "$id" >> "$results"; continue
    fi
    restore="$file"
    apply_row "$copy/$file" "$find" "$replace" > /dev/null
    if ! build "$copy" "$buildtree" "$bj" >> "$log" 2>&1; then
      result="does not build"
    else
      local rc=0
      KELO_MUTATION="$id" run_tests "$copy" "$tree" "$tests" "$tj" >> "$log" 2>&1 || rc=$?
      case $rc in 0) result=slipped ;; 1) result=caught ;; *) result="no test matched" ;; esac
      if [ "$result" = slipped ] && [ $all -eq 1 ]; then
        build "$copy" linux "$bj" >> "$log" 2>&1 || true
        if KELO_MUTATION="$id" ctest --test-dir "$copy/build/linux" -j "$tj" --output-on-failure >> "$log" 2>&1; then suite="slipped"
        else suite="caught: $(grep -E '^[[:space:]]*[0-9]+ - ' "$log" | sed -E 's/^ *[0-9]+ - ([^ ]+).*/\1/' | sort -u | tr '\n' ' ')"; fi
      fi
    fi
    cp "$here/$file" "$copy/$file"  # a new time stamp: the next build remakes it
    restore=""
    printf '%s\t%s\t%s\n' "$id" "$result" "$suite" >> "$results"
    echo "mutate: $id $result"
  done
}

mkdir -p "$scratch"
rm -f "$scratch"/results.*
[ $jobs -le ${#chosen[@]} ] || jobs=${#chosen[@]}
pids=()
for n in $(seq 1 "$jobs"); do
  mine=()
  for i in "${!chosen[@]}"; do [ $((i % jobs + 1)) -eq "$n" ] && mine+=("${chosen[$i]}"); done
  worker "$n" "${mine[@]}" &
  pids+=($!)
done
stop() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait; }
trap 'stop; exit 130' INT TERM
for p in "${pids[@]}"; do wait "$p" || true; done
trap 'rm -rf "$check_dir"' INT TERM

# The table, in the order of tests/mutations.
caught=0 counted=0 equivalent=0 slipped=0 wrong=0
printf '\n%-8s %-44s %-24s %s\n' "row" "file" "result" "the whole suite (--all)"
for line in "${chosen[@]}"; do
  IFS=$'\x1f' read -r id file tree tests kind _ _ note <<< "${line//$'\t'/$'\x1f'}"
  found="$(grep -h "^$id"$'\t' "$scratch"/results.* | head -1)"
  IFS=$'\x1f' read -r _ result suite <<< "${found//$'\t'/$'\x1f'}"
  result="${result:-not run}"
  printf '%-8s %-44s %-24s %s\n' "$id" "$file" "$result" "$suite"
  case "$result" in
    equivalent) equivalent=$((equivalent + 1)) ;;
    caught) caught=$((caught + 1)); counted=$((counted + 1)) ;;
    slipped) slipped=$((slipped + 1)); counted=$((counted + 1)); echo "         slipped: $note ($tree: $tests)" ;;
    *) wrong=$((wrong + 1)); echo "         wrong row: see $scratch/logs/$id.log" ;;
  esac
done
echo
echo "$caught of $counted caught ($equivalent equivalent, not counted; $wrong wrong rows)"

status_after="$(tree_status)"
if [ "$status_after" != "$status_before" ]; then
  echo "mutate: the working tree changed while the table ran:" >&2
  diff <(echo "$status_before") <(echo "$status_after") >&2 || true
  exit 1
fi
[ $wrong -eq 0 ] || exit 2
[ $slipped -eq 0 ] || exit 1
exit 0
