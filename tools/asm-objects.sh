#!/usr/bin/env bash
# Lists the objects of a built tree whose source or headers hold an
# inline-assembly block, one Ninja target a line, from the dependencies Ninja
# recorded when it built them: what .ci/run compiles once more with GCC's
# AddressSanitizer recipe, which leaves an asm block the fewest registers.
# Usage: tools/asm-objects.sh <built folder>
set -euo pipefail
cd "$(dirname "$0")/.."
built=$1
root=$PWD
# A block opens a line with asm or __asm__ (an asm label ends a declaration).
grep -rlE --include='*.h' --include='*.cpp' --include='*.c' '^\s*(__asm__|asm)\b' \
  rtl cryptolib engine core api p11 vyx509db ctxviewer tests bench fuzz |
  sed "s|^|$root/|" > "$built/asm-files.txt"
# Ninja records a dependency relative to the built folder where it can.
ninja -C "$built" -t deps | awk -v list="$built/asm-files.txt" -v from="$(cd "$built" && pwd)" '
  BEGIN { while ((getline f < list) > 0) asm[f] = 1 }
  /^[^ \t].*: #deps/ { object = $1; sub(/:$/, "", object); next }
  NF == 1 {
    path = $1
    if (path !~ /^\//) path = from "/" path
    while (sub(/\/[^\/]+\/\.\.\//, "/", path)) {}
    if ((path in asm) && !(object in listed)) { listed[object] = 1; print object }
  }'
