#!/usr/bin/env bash
# scripts/mutate.sh's own checks, without building anything: every row of the
# project's table finds its text exactly once (so a change that moves a
# row's text shows here, not when the table next runs), and tables made here
# with one wrong row each are refused naming the row; a table of equivalent
# rows only runs to its score and leaves the working tree as it was.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
mutate="$here/scripts/mutate.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export KELO_MUTATE_DIR="$work/scratch"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tab=$'\t'

# Inside a planted fault's copy (scripts/mutate.sh sets KELO_MUTATION) one
# row's text is replaced on purpose: the project's table is not checked there.
if [ -z "${KELO_MUTATION:-}" ]; then
  out="$("$mutate" --list 2>&1)" || fail "the project's table is refused: $out"
  rows="$(grep -cv -e '^#' -e '^$' "$here/tests/mutations")"
  [ "$(wc -l <<< "$out")" -eq "$rows" ] || fail "--list shows $(wc -l <<< "$out") rows of $rows"
fi

# A row (the text and its replacement fields) in a table of its own.
row() { printf '%s\n' "$@" | sed "s/|/$tab/g" > "$work/table"; }
# refused WHAT EXPECTED-MESSAGE ARGS...: exit 2 and the message.
refused() {
  local what="$1" expected="$2"; shift 2
  local got rc=0
  got="$(KELO_MUTATE_TABLE="$work/table" "$mutate" "$@" 2>&1)" || rc=$?
  [ $rc -eq 2 ] || fail "$what: exit $rc, not 2 ($got)"
  grep -qF -- "$expected" <<< "$got" || fail "$what: no \"$expected\" in: $got"
}

row "X1|scripts/mutate.sh|linux|none|fault|a text nowhere in the file, 7c1f|x|note"
refused "a text not in its file" "row X1: its text is in scripts/mutate.sh 0 times, not once" --list
row "X2|scripts/mutate.sh|linux|none|fault|read -r id file tree tests kind find replace note|x|note"
refused "a text three times in its file" "row X2: its text is in scripts/mutate.sh 3 times, not once" --list
row "X3|scripts/mutate.sh|linux|none|fault|#!/usr/bin/env bash\\n# The mutation table (tests/mutations)|x|note"
out="$(KELO_MUTATE_TABLE="$work/table" "$mutate" --list 2>&1)" || fail "a text of two lines (\\n) not found once: $out"
row "X4|scripts/mutate.sh|linux|none|fault|set -euo pipefail|x"
refused "a row of seven fields" "row X4: fewer than 8 tab-separated fields" --list
row "X5|scripts/mutate.sh|linux|none|likely|set -euo pipefail|x|note"
refused "a kind neither fault nor equivalent" "row X5: kind 'likely'" --list
row "X6|scripts/mutate.sh|mac|none|fault|set -euo pipefail|x|note"
refused "an unknown tree" "row X6: tree 'mac'" --list
row "X7|no/such/file.cpp|linux|none|fault|x|y|note"
refused "a missing file" "row X7: no file no/such/file.cpp" --list
row "X11|scripts/mutate.sh|linux|none|fault|set -euo pipefail|x|note" "X11|scripts/mutate.sh|linux|none|fault|chosen=()|x|note"
refused "two rows of one ID" "row X11: the ID is taken by an earlier row" --list
row "X8|scripts/mutate.sh|linux|none|fault|set -euo pipefail|x|note"
refused "--row naming no row" "no row X9 in tests/mutations" --row X9 --list

# Equivalent rows are listed, not run nor counted; the tree is as it was.
before="$(git -C "$here" status --porcelain=v1 --untracked-files=all 2>/dev/null)"
row "X10|scripts/mutate.sh|linux|none|equivalent|set -euo pipefail|x|no behaviour"
out="$(KELO_MUTATE_TABLE="$work/table" "$mutate" 2>&1)" || fail "a table of an equivalent row: exit $?: $out"
grep -q "^X10 .* equivalent" <<< "$out" || fail "the equivalent row is not in the table: $out"
grep -qF "0 of 0 caught (1 equivalent, not counted; 0 wrong rows)" <<< "$out" || fail "the score of an equivalent row: $out"
after="$(git -C "$here" status --porcelain=v1 --untracked-files=all 2>/dev/null)"
[ "$before" = "$after" ] || fail "the working tree changed: $(diff <(echo "$before") <(echo "$after"))"

[ $failures -eq 0 ] && echo "mutation table checks: all passed"
exit $((failures > 0))
