#!/usr/bin/env bash
# CI keeps every phase: .ci/run lists them all (and the unreached report's phase exactly when the
# tree holds scripts/unreached), and its closing summary (taken from the script itself and run
# here on made-up phase records) passes a whole run and fails one that left a phase out, ran
# nothing in it, ran fewer tests or programs than the tree holds, or stopped short.
set -euo pipefail
run=$1
required=(build tests roads display-x display-offscreen release benchmarks asan tsan fuzz)
bash -n "$run"

# The lines that make the phase list, run in a scratch tree with and without scripts/unreached.
list_code=$(grep -E '^ci_phases=\(|ci_phases\+=\(unreached\)' "$run")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
phases_in_tree() {  # phases_in_tree WITH-UNREACHED
  local tree="$scratch/tree"
  rm -rf "$tree"
  mkdir -p "$tree/scripts"
  [ "$1" = 1 ] && touch "$tree/scripts/unreached"
  (cd "$tree" && eval "$list_code" && echo "${ci_phases[*]}")
}
list=$(phases_in_tree 0)
for phase in "${required[@]}"; do
  if [[ " $list " != *" $phase "* ]]; then
    echo "FAIL: .ci/run no longer lists the phase $phase (its list: $list)"
    exit 1
  fi
done
if [[ " $list " == *" unreached "* ]]; then
  echo "FAIL: .ci/run lists the phase unreached in a tree without scripts/unreached"
  exit 1
fi
if [ "$(phases_in_tree 1)" != "$list unreached" ]; then
  echo "FAIL: .ci/run does not add the phase unreached when the tree holds scripts/unreached"
  echo "(its list then: $(phases_in_tree 1))"
  exit 1
fi
# Its tests are the README's test command's: a scripts/test that breaks fails CI.
if ! grep -qE '^[^#]*scripts/test build' "$run"; then
  echo "FAIL: .ci/run no longer runs scripts/test"
  exit 1
fi
summarise_fn=$(sed -n '/^summarise() {$/,/^}$/p' "$run")
if [ -z "$summarise_fn" ] || ! grep -q '^trap summarise EXIT$' "$run"; then
  echo "FAIL: .ci/run has no closing summary"
  exit 1
fi

# One made-up run: every phase in $phases recorded but those named in $skip, counts as given;
# prints the summary and returns its exit code.
phases=$list
summary_of() {
  local skip=$1 zero=$2 finished=$3 expected_line=$4
  rm -f "$scratch"/phase.*
  for phase in $phases; do
    [[ " $skip " == *" $phase "* ]] && continue
    local count=3
    [[ " $zero " == *" $phase "* ]] && count=0
    echo "7 $count tests" >"$scratch/phase.$phase"
  done
  (
    ci_dir=$scratch jobs=2 start=$SECONDS
    eval "ci_phases=($phases)"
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
expect 1 "short:.*tests ran 110 of 113" "" "" 1 "tests 110 113"
expect 1 "short:.*stopped before its end" "" "" 0 ""
# With scripts/unreached in the tree, a run without its report fails.
phases="$list unreached"
expect 0 "fuzz 7 s \\(3 tests\\).*unreached 7 s \\(3 tests\\)" "" "" 1 ""
expect 1 "missing or short:.*unreached not run" "unreached" "" 1 ""
[ "$failures" -eq 0 ] && echo "ok: the summary keeps all ${#required[@]} phases"
exit "$failures"
