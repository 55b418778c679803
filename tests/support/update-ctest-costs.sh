#!/usr/bin/env bash
# Writes tests/support/ctest-costs.txt, the run times that test.sh hands to
# CTest in a new build tree so that the long tests start first, from the
# times CTest kept in a build tree after a full run:
#   tests/support/update-ctest-costs.sh [build folder]
# Only tests of a second or more are kept (the order of the short ones does
# not matter), each as one run, so that the build's own runs soon replace it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
data=$build/Testing/Temporary/CTestCostData.txt
[ -f "$data" ] || { echo "no run times in $data: run ctest first" >&2; exit 1; }
# The file keeps the times of every test the build tree ever ran: only the
# tests it declares now are written.
current=$(mktemp)
trap 'rm -f "$current"' EXIT
ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' > "$current"
awk 'NR == FNR { declared[$1] = 1; next }
     $0 == "---" { exit }
     NF == 3 && ($1 in declared) && $2 ~ /^[1-9][0-9]*$/ && $3 ~ /^[0-9.]+$/ && $3 >= 1 { printf "%s 1 %.1f\n", $1, $3 }' \
  "$current" "$data" | sort -k3,3nr -k1,1 > "$here/ctest-costs.txt"
echo "$(wc -l < "$here/ctest-costs.txt") tests written to $here/ctest-costs.txt"
