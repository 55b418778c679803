#!/usr/bin/env bash
# Runs the test programs that start servers, threads, child processes or
# windows (the program's window, CA, token and key-change suites and the
# libraries' token suites) for a number of rounds while a CPU hog keeps every
# processor busy at four times their count, as a loaded CI machine is:
#
#   tools/load-test.sh [-r rounds] [-b build folder] [-p binaries regex] [-c]
#   taskset -c 0,1 tools/load-test.sh -r 5      (the same on two processors)
#
# Each round runs every chosen program whole (one process, its tests
# shuffled; with -c its per-case CTest entries too), as many side by side as
# CI runs them, with a fresh GoogleTest shuffle seed and a fresh VY_TEST_SEED.
# Every failure is reported with both seeds and the command that replays it;
# the script fails when any round failed. The hog is stress-ng (from the test
# packages) or, without it, busy loops of the script's own; it runs on the
# processors this script may use (taskset narrows both).
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=5
build=build
programs='test_ctxviewer_[a-z_]+|test_p11_[a-z_]+|test_api_(flatapi_token|pass_dialogs|devices|device_loading|csp)|test_engine_rsa|test_cryptolib_worker_stack'
per_case=0
while getopts "r:b:p:ch" option; do
  case $option in
    r) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    p) programs=$OPTARG ;;
    c) per_case=1 ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "no test build in $build: run ./test.sh first" >&2; exit 2; }

cores=$(nproc)
hog_workers=$((cores * 4))
jobs=$((cores * 2))
log_dir=$build/load-test
mkdir -p "$log_dir"
export QT_QPA_PLATFORM=offscreen
. tools/direct-python.sh "$build"

hog_pids=()
stop_hog() {
  for pid in "${hog_pids[@]}"; do kill "$pid" 2> /dev/null; done
  for pid in "${hog_pids[@]}"; do wait "$pid" 2> /dev/null; done
  hog_pids=()
}
trap stop_hog EXIT
trap 'exit 130' INT TERM
if command -v stress-ng > /dev/null; then
  stress-ng --cpu "$hog_workers" --quiet &
  hog_pids+=($!)
  hog="stress-ng --cpu $hog_workers"
else
  for _ in $(seq "$hog_workers"); do
    (while :; do :; done) &
    hog_pids+=($!)
  done
  hog="$hog_workers busy loops"
fi

# The CTest entries of the chosen programs: their whole runs, and with -c
# the entries of their cases (found through the command each entry runs).
tests_regex() {
  if [ "$per_case" = 0 ]; then
    echo "^($programs)\\.whole\$"
    return
  fi
  ctest --test-dir "$build" --show-only=json-v1 2> /dev/null | python3 -c '
import json, re, sys
chosen = re.compile(r"(^|/)(" + sys.argv[1] + r")$")
names = []
for test in json.load(sys.stdin).get("tests", []):
    command = [part for part in test.get("command", []) if "=" not in part and part != "/usr/bin/env"]
    if command and chosen.search(command[0]):
        names.append(re.escape(test["name"]))
print("^(" + "|".join(names) + ")$")' "$programs"
}
regex=$(tests_regex)
listed=$(ctest --test-dir "$build" -N -R "$regex" -LE slow | sed -n 's/^Total Tests: //p')
echo "load: $hog on $cores processors; $rounds rounds of $listed CTest entries, $jobs side by side"

failures=()
for round in $(seq "$rounds"); do
  gtest_seed=$((RANDOM % 99999 + 1))
  vy_seed=$(od -An -N8 -tu8 /dev/urandom | tr -d ' ')
  log=$log_dir/round-$round.log
  started=$(date +%s)
  GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$gtest_seed VY_TEST_SEED=$vy_seed \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -R "$regex" -LE slow > "$log" 2>&1
  status=$?
  failed_tests=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(.*\))$/\1 (\2)/p' "$log")
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest ended with status $status")
  echo "round $round: $summary in $(($(date +%s) - started)) s (GTEST_RANDOM_SEED=$gtest_seed VY_TEST_SEED=$vy_seed)"
  if [ "$status" != 0 ]; then
    [ -n "$failed_tests" ] || failed_tests="(ctest status $status, see $log)"
    while read -r line; do
      name=${line%% (*}
      cases=$(grep -oE '^\[  FAILED  \] [A-Za-z_][^ ,]*\.[^ ,]+' "$log" | sed 's/^\[  FAILED  \] //' | sort -u | tr '\n' ' ')
      failures+=("round $round: $line; GTEST_RANDOM_SEED=$gtest_seed VY_TEST_SEED=$vy_seed; failed cases in the round: ${cases:-?}; replay: GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$gtest_seed VY_TEST_SEED=$vy_seed ctest --test-dir $build -R '^$name\$' --output-on-failure; log $log")
    done <<< "$failed_tests"
  fi
done

stop_hog
if [ ${#failures[@]} -gt 0 ]; then
  echo "load: ${#failures[@]} failure(s) in $rounds rounds:"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "load: $rounds rounds passed"
