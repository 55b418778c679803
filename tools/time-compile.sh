#!/usr/bin/env bash
# Compiler launcher that records the CPU seconds (user, system) of every
# compile and link step, for finding what makes the build slow:
#   VY_TIME_LOG=/tmp/times.log cmake -S . -B build ... \
#     -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/tools/time-compile.sh
# Each line of the log reads "<user> <system> <output file>".
set -euo pipefail
log=${VY_TIME_LOG:-/tmp/vy-compile-times.log}
out=unknown
prev=
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then out=$arg; fi
  prev=$arg
done
exec /usr/bin/time -f "%U %S $out" -a -o "$log" "$@"
