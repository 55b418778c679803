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
launcher=()
compiler=()
header=0
output=
previous=
for argument in "$@"; do
  if [ ${#compiler[@]} = 0 ]; then
    if [ "$argument" = "$gcc" ]; then
      compiler=("$clang")
    else
      launcher+=("$argument")
    fi
    continue
  fi
  case $argument in
    # gcc's own warning switches, which clang would report as unknown.
    -Wno-subobject-linkage) ;;
    *) compiler+=("$argument") ;;
  esac
  [ "$previous $argument" = "-x c++-header" ] && header=1
  [ "$previous" = -o ] && output=$argument
  previous=$argument
done
if [ "$header" = 1 ]; then
  # A precompiled header is made from a command that includes its header
  # (-include <name>), and clang takes <name>.gch for that header where it
  # exists: the one made before, stale once the header has changed, or
  # gcc's. clang's precompiled header names the files it was made from by
  # their full paths, so a compiler cache (the launcher) would hand one
  # made in another build tree to this one: it is made here, every time.
  [ -n "$output" ] && rm -f "$output"
  launcher=()
fi
# Without the time stamp in a precompiled header, a compiler cache can
# reuse the compiles that take it.
exec "${launcher[@]}" "${compiler[@]}" -Xclang -fno-pch-timestamp
