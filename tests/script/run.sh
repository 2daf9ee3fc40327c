#!/usr/bin/env bash
# Tests of scripts/failure-summary.awk, the part of a failed stage's log that scripts/test.sh
# shows: each log under logs/ against its `.summary` beside it (VELTO_BLESS=1 rewrites those),
# then the line budget on logs made here, larger than any budget.
set -euo pipefail
cd "$(dirname "$0")"
awk_script=../../scripts/failure-summary.awk
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "failure summary: $*"
  status=1
}
summary() { awk -v path=LOG -v budget="${2:-100}" -f "$awk_script" "$1"; }

for log in logs/*.log; do
  want=${log%.log}.summary
  got=$(summary "$log")
  if [ -n "${VELTO_BLESS:-}" ] && [ "${VELTO_BLESS}" != 0 ]; then
    printf '%s\n' "$got" >"$want"
  elif [ "$got" != "$(cat "$want" 2>/dev/null)" ]; then
    fail "$log: the summary differs from $want (- expected, + actual):"
    diff <(cat "$want" 2>/dev/null) <(printf '%s\n' "$got") | sed 's/^/    /' || true
  fi
  for budget in 12 30 100; do
    lines=$(summary "$log" "$budget" | wc -l)
    [ "$lines" -le "$budget" ] || fail "$log: $lines lines in a budget of $budget"
  done
done

# A log of no known runner: its first and last lines, in the budget.
seq 1 5000 >"$tmp/plain.log"
summary "$tmp/plain.log" >"$tmp/plain.out"
[ "$(wc -l <"$tmp/plain.out")" -le 100 ] || fail "plain log: $(wc -l <"$tmp/plain.out") lines"
[ "$(sed -n 1p "$tmp/plain.out")" = "    | 1" ] || fail "plain log: does not start with its first line"
[ "$(tail -n 2 "$tmp/plain.out" | head -n 1)" = "    | 5000" ] || fail "plain log: does not end with its last line"
[ "$(tail -n 1 "$tmp/plain.out")" = "    full log (5000 lines): LOG" ] || fail "plain log: no path line"

# Forty failing ctest tests of thirty lines each among passing ones: every name, some output of
# the first ones, no passing result, and the budget kept.
for k in $(seq 10 49); do
  printf '        Start %3d: Suite.Pass%d\n' "$k" "$k"
  printf '%3d/80 Test  #%d: Suite.Pass%d ..........   Passed    0.01 sec\n' "$k" "$k" "$k"
  printf '%3d/80 Test  #%d: Suite.Fail%d ..........***Failed    0.01 sec\n' "$k" "$k" "$k"
  for line in $(seq 1 30); do printf 'output %d of Fail%d\n' "$line" "$k"; done
done >"$tmp/many.log"
summary "$tmp/many.log" >"$tmp/many.out"
[ "$(wc -l <"$tmp/many.out")" -le 100 ] || fail "forty failures: $(wc -l <"$tmp/many.out") lines"
grep -q 'Passed' "$tmp/many.out" && fail "forty failures: a passing test is shown"
head -n 1 "$tmp/many.out" | grep -q '^    failing tests (40): Suite.Fail10, Suite.Fail11, .*, and [0-9]* more$' ||
  fail "forty failures: names line is $(head -n 1 "$tmp/many.out")"
grep -q '^    | output 1 of Fail10$' "$tmp/many.out" || fail "forty failures: the first test's output is missing"
grep -q '^    \.\.\. the output of [0-9]* more is in the log$' "$tmp/many.out" ||
  fail "forty failures: no line says that more output is in the log"

[ $status -eq 0 ] && echo "failure summary: $(ls logs/*.log | wc -l) logs and the line budget ok"
exit $status
