#!/usr/bin/env bash
# CI keeps every phase: .ci/run lists them all (and the unreached report's phase exactly when the
# tree holds scripts/unreached), and its closing summary (taken from the script itself and run
# here on made-up phase records) passes a whole run and fails one that left a phase out, ran
# nothing in it, ran fewer tests or programs than the tree holds, or stopped short.
set -euo pipefail
run=$1
required=(build tests roads display-x display-offscreen release benchmarks asan asan-roads tsan fuzz)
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
expect 1 "short:.*asan-roads ran 5 of 6" "" "" 1 "asan-roads 5 6"
expect 1 "short:.*stopped before its end" "" "" 0 ""
# With scripts/unreached in the tree, a run without its report fails.
phases="$list unreached"
expect 0 "fuzz 7 s \\(3 tests\\).*unreached 7 s \\(3 tests\\)" "" "" 1 ""
expect 1 "missing or short:.*unreached not run" "unreached" "" 1 ""

# A sanitizer road fails on any report its programs wrote (each program's reports go to the
# road's own files), even when every program ended well, and prints the report; it fails when
# its program fails, and passes with neither. Run on a made-up road program that writes the
# report it is told to where the sanitizer's log_path says.
asan_road_fn=$(sed -n '/^asan_road() {$/,/^}$/p' "$run")
if [ -z "$asan_road_fn" ]; then
  echo "FAIL: .ci/run has no sanitizer road runner (asan_road)"
  exit 1
fi
mkdir -p "$scratch/roads/build-asan/tests/road" "$scratch/roads/ci"
cat >"$scratch/roads/build-asan/tests/road/test_fake" <<'FAKE'
#!/usr/bin/env bash
# REPORT=asan|ubsan|leak|count: write that report (count: only the leak check's count of
# suppressed leaks, which every program of the road that used a suppression writes) where the
# sanitizer's options say, as a program of the road would; EXIT: the code.
if [ -n "${REPORT:-}" ]; then
  if [ "$REPORT" = ubsan ]; then options=$UBSAN_OPTIONS; else options=$ASAN_OPTIONS; fi
  path=$(tr ':' '\n' <<<"$options" | sed -n 's/^log_path=//p')
  case $REPORT in
    asan) echo "==4242==ERROR: AddressSanitizer: stack-buffer-overflow on address 0x7ffc" ;;
    ubsan) echo "src/x.cpp:7:9: runtime error: signed integer overflow" ;;
    leak) printf '%s\n' "==4242==ERROR: LeakSanitizer: detected memory leaks" \
      "SUMMARY: AddressSanitizer: 104 byte(s) leaked in 1 allocation(s)." ;;
    count) printf '%s\n' "Suppressions used:" "  count      bytes template" \
      "      1       1032 libdbus-1.so" ;;
  esac >"$path.4242"
fi
echo "[  PASSED  ] 1 test."
exit "${EXIT:-0}"
FAKE
chmod +x "$scratch/roads/build-asan/tests/road/test_fake"
road_case() {  # road_case WANT-RC PATTERN SETTINGS...
  local want=$1 pattern=$2 out rc=0
  shift 2
  out=$(
    cd "$scratch/roads" && ci_dir=$scratch/roads/ci
    ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1
    with_display() { "$@"; }
    eval "$asan_road_fn"
    asan_road fake road/test_fake '*' "$@" 2>&1
  ) || rc=$?
  if [ "$rc" -ne 0 ]; then rc=1; fi
  if [ "$rc" != "$want" ] || ! tr '\n' ' ' <<<"$out" | grep -qE -- "$pattern"; then
    echo "FAIL: sanitizer road with '$*': exit $rc, wanted $want and /$pattern/:"
    echo "$out"
    failures=$((failures + 1))
  fi
}
while read -r want pattern settings; do
  road_case "$want" "$pattern" $settings
done <<'CASES'
0 PASSED
1 sanitizer.report.*of.road.fake.*ERROR:.AddressSanitizer:.stack-buffer-overflow REPORT=asan
1 sanitizer.report.*runtime.error:.signed.integer.overflow REPORT=ubsan
1 sanitizer.report.*LeakSanitizer REPORT=leak
0 PASSED REPORT=count
1 PASSED EXIT=1
1 sanitizer.report REPORT=asan EXIT=134
CASES
# A report of an earlier run of the same road does not fail the next.
road_case 0 PASSED

[ "$failures" -eq 0 ] && echo "ok: the summary keeps all ${#required[@]} phases"
exit "$failures"
