#!/usr/bin/env bash
# CI keeps every phase: .ci/run lists them all, and its closing summary (taken from the script
# itself and run here on made-up phase records) passes a whole run and fails one that left a
# phase out, ran nothing in it, ran fewer programs than the tree holds, or stopped short.
set -euo pipefail
run=$1
required=(build tests roads display-x display-offscreen release benchmarks asan tsan fuzz)
bash -n "$run"

list=$(sed -n 's/^ci_phases=(\(.*\))$/\1/p' "$run")
for phase in "${required[@]}"; do
  if [[ " $list " != *" $phase "* ]]; then
    echo "FAIL: .ci/run no longer lists the phase $phase (its list: $list)"
    exit 1
  fi
done
summarise_fn=$(sed -n '/^summarise() {$/,/^}$/p' "$run")
if [ -z "$summarise_fn" ] || ! grep -q '^trap summarise EXIT$' "$run"; then
  echo "FAIL: .ci/run has no closing summary"
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One made-up run: every phase recorded but those named in $skip, counts as given; prints the
# summary and returns its exit code.
summary_of() {
  local skip=$1 zero=$2 finished=$3 expected_line=$4
  rm -f "$scratch"/phase.*
  for phase in "${required[@]}"; do
    [[ " $skip " == *" $phase "* ]] && continue
    local count=3
    [[ " $zero " == *" $phase "* ]] && count=0
    echo "7 $count tests" >"$scratch/phase.$phase"
  done
  (
    ci_dir=$scratch jobs=2 start=$SECONDS
    eval "ci_phases=($list)"
    expected=()
    [ -n "$expected_line" ] && expected=("$expected_line")
    eval "$summarise_fn"
    trap summarise EXIT
    exit 0
  )
}

failures=0
expect() {  # expect WANT-RC PATTERN SKIP ZERO FINISHED EXPECTED
  local want=$1 pattern=$2 out rc=0
  out=$(summary_of "$3" "$4" "$5" "$6" 2>&1) || rc=$?
  if [ "$rc" -ne 0 ]; then rc=1; fi
  if [ "$rc" != "$want" ] || ! tr '\n' ' ' <<<"$out" | grep -qE -- "$pattern"; then
    echo "FAIL: skip='$3' zero='$4' finished=$5 expected='$6': exit $rc, wanted $want and /$pattern/:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

# A whole run passes, and its summary names every phase with its time and count.
all_pattern="summary on 2 cores:"
for phase in "${required[@]}"; do all_pattern+=".*$phase 7 s \\(3 tests\\)"; done
expect 0 "$all_pattern" "" "" 1 "fuzz 29 29"
# A run that left any one phase out fails, naming it.
for phase in "${required[@]}"; do
  expect 1 "$phase not run.*missing or short:.*$phase not run" "$phase" "" 1 ""
done
# A phase that ran nothing, a phase short of programs, and a run that stopped before its end.
expect 1 "short:.*asan ran nothing" "" "asan" 1 ""
expect 1 "short:.*fuzz ran 28 of 29" "" "" 1 "fuzz 28 29"
expect 1 "short:.*stopped before its end" "" "" 0 ""
[ "$failures" -eq 0 ] && echo "ok: the summary keeps all ${#required[@]} phases"
exit "$failures"
