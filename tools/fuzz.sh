#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one on
# its seed corpus for the given number of seconds. Findings and the grown
# corpus land in build-fuzz/findings/<target>/; a target that crashes makes
# the script fail.
#   tools/fuzz.sh                      release check: 10 minutes a target
#   tools/fuzz.sh 15                   the short run of .ci/run
#   tools/fuzz.sh 600 core_profiles    chosen targets only
# VY_FUZZ_JOBS sets the parallel compile jobs and how many targets run side
# by side (default 4; each run is one single-threaded process). VY_FUZZ_RUNS and
# VY_FUZZ_SEED make a run repeatable: that many inputs from that seed, the
# seconds then only a safety limit. CI uses them, so that the same tree
# gives the same verdict on every machine; fuzz/repeat-runs.txt lowers the
# count for targets whose inputs are slow.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-600}
shift || true
jobs=${VY_FUZZ_JOBS:-4}
# -O1 with line tables only: quicker to build than -O2 -g, and every stack a
# finding prints still has files and lines. A repeatable run (VY_FUZZ_RUNS)
# compiles the crypto library at -O0: the same sanitizer checks and
# coverage, in a third of its compile time, for a few seconds more of its
# targets' runs. The timed runs keep it at -O1, where its targets try up to
# three times as many inputs in their minutes.
flags="-O1 -gline-tables-only -DNDEBUG"
crypto_o0=OFF
[ -n "${VY_FUZZ_RUNS:-}" ] && crypto_o0=ON
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DVY_BUILD_FUZZ=ON -DVY_BUILD_TESTS=OFF -DVY_BUILD_BENCH=OFF -DVY_BUILD_GUI=OFF -DVY_USE_OPENMP=OFF \
  -DVY_FUZZ_CRYPTO_O0="$crypto_o0" -DVY_WERROR="${VY_WERROR:-OFF}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_*.cpp; do
    name=$(basename "$src" .cpp)
    [ "$name" = replay_main ] || targets+=("$name")
  done
fi
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"
# One target's run; what it prints goes to its report, shown when all are done.
run_target() {
  local t=$1
  local work=build-fuzz/findings/$t
  mkdir -p "$work/corpus"
  local dict=()
  local repeat=()
  if [ -n "${VY_FUZZ_RUNS:-}" ]; then
    # A repeatable run starts from the committed seeds alone.
    rm -rf "$work/corpus" && mkdir -p "$work/corpus"
    local runs=$VY_FUZZ_RUNS
    local cap
    cap=$(awk -v t="$t" '$1 == t { print $2 }' fuzz/repeat-runs.txt)
    if [ -n "$cap" ] && [ "$cap" -lt "$runs" ]; then runs=$cap; fi
    repeat=(-runs="$runs" -seed="${VY_FUZZ_SEED:-1}")
  fi
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  echo "== $t: ${seconds}s"
  local found=0
  # New inputs go to the work corpus; the committed seeds stay as they are.
  if ! (cd "$work" && HOME=$PWD "$root/build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=20 -print_final_stats=1 "${repeat[@]}" "${dict[@]}" corpus "$root/fuzz/corpus/$t" > log.txt 2>&1); then
    echo "$t: finding, see $work/log.txt"
    # The report and its stack, so that a CI log alone shows what broke.
    grep -v -E '^(#[0-9]+|INFO:|MERGE|\s*$)' "$work/log.txt" | tail -60 || true
    found=1
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$work/log.txt" | tail -2 || true
  # A repeatable run that the seconds stopped short of its count gives a
  # verdict of this machine's speed: say so.
  if [ ${#repeat[@]} -gt 0 ]; then
    local done_runs
    done_runs=$(awk '/^stat::number_of_executed_units/ { print $2 }' "$work/log.txt")
    if [ -n "$done_runs" ] && [ "$done_runs" -lt "$runs" ]; then
      echo "$t: the time limit ended the run after $done_runs of $runs inputs"
    fi
  fi
  return $found
}

# The targets run side by side, VY_FUZZ_JOBS at a time (each is one
# single-threaded process); their reports follow in the targets' order.
reports=build-fuzz/reports
rm -rf "$reports" && mkdir -p "$reports"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (run_target "$t" > "$reports/$t.txt" 2>&1 && echo 0 > "$reports/$t.status" || echo 1 > "$reports/$t.status") &
done
wait
status=0
for t in "${targets[@]}"; do
  cat "$reports/$t.txt"
  [ "$(cat "$reports/$t.status" 2>/dev/null)" = 0 ] || status=1
done
exit $status
