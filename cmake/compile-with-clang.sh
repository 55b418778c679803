#!/usr/bin/env bash
# Compiler launcher of the test programs compiled with less optimisation
# than the libraries: runs the compile command CMake made for the project's
# C++ compiler (gcc) with clang++ in its place. clang compiles GoogleTest's
# and Qt's test code at -O0 and -O1 in about half of gcc's time; the
# libraries stay gcc's, and the two share the C++ ABI and libstdc++.
# usage: compile-with-clang.sh <clang++> <gcc's c++> [launcher...] <gcc's c++> <arguments...>
set -euo pipefail
clang=$1
gcc=$2
shift 2
command=()
header=0
output=
previous=
for argument in "$@"; do
  case $argument in
    "$gcc") command+=("$clang") ;;
    # gcc's own warning switches, which clang would report as unknown.
    -Wno-subobject-linkage) ;;
    *) command+=("$argument") ;;
  esac
  [ "$previous $argument" = "-x c++-header" ] && header=1
  [ "$previous" = -o ] && output=$argument
  previous=$argument
done
# A precompiled header is made from a command that includes its header
# (-include <name>), and clang takes <name>.gch for that header where it
# exists: the one made before, stale once the header has changed, or gcc's.
if [ "$header" = 1 ] && [ -n "$output" ]; then
  rm -f "$output"
fi
# Without the time stamp in a precompiled header, ccache can reuse the
# compiles that take it.
exec "${command[@]}" -Xclang -fno-pch-timestamp
