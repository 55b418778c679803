#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one on
# its seed corpus for the given number of seconds (default 600: the release
# check). Findings land in build-fuzz/findings/<target>/; a target that
# crashes makes the script fail. Extra arguments go to every fuzzer.
#   tools/fuzz.sh [seconds] [target ...]      e.g. tools/fuzz.sh 10
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-600}
shift || true
jobs=${VY_FUZZ_JOBS:-4}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVY_BUILD_FUZZ=ON -DVY_BUILD_TESTS=OFF -DVY_BUILD_BENCH=OFF -DVY_BUILD_GUI=OFF -DVY_USE_OPENMP=OFF
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_*.cpp; do
    name=$(basename "$src" .cpp)
    [ "$name" = replay_main ] || targets+=("$name")
  done
fi
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
  work=build-fuzz/findings/$t
  mkdir -p "$work/corpus"
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  echo "== $t: ${seconds}s"
  # New inputs go to the work corpus; the committed seeds stay as they are.
  if ! (cd "$work" && HOME=$PWD "$root/build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=20 -print_final_stats=1 "${dict[@]}" corpus "$root/fuzz/corpus/$t" > log.txt 2>&1); then
    echo "$t: finding, see $work/log.txt"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$work/log.txt" | tail -2 || true
done
exit $status
