#!/usr/bin/env bash
# Writes the seed corpus of the DSTU 4145 key target: keys made by the
# openssl command with the national engine, in the forms the target
# decodes (first byte: the decoder). The engine is taken from the folder
# given (a build's bin/). Rewrites the folder it owns.
#   fuzz/make_engine_corpus.sh build/bin
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export OPENSSL_ENGINES=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
engine="-engine velmar_engine"
out="$here/corpus/engine_dstu_keys"
rm -rf "$out" && mkdir -p "$out"
prefixed() { printf "\\x$(printf %02x "$1")"; cat "$2"; }
# The domain parameters of a SubjectPublicKeyInfo: what follows the OID in
# its AlgorithmIdentifier.
spki_params() {
  python3 -c '
import sys
def tlv(b, i):
    n = b[i + 1]
    if n < 0x80:
        return i + 2, i + 2 + n
    k = n & 0x7F
    start = i + 2 + k
    return start, start + int.from_bytes(b[i + 2:start], "big")
spki = open(sys.argv[1], "rb").read()
body, _ = tlv(spki, 0)
alg, alg_end = tlv(spki, body)
_, oid_end = tlv(spki, alg)
sys.stdout.buffer.write(spki[oid_end:alg_end])' "$1"
}

for alg_curve in dstu4145le:uacurve163 dstu4145le:uacurve257 dstu4145be:uacurve431; do
  alg=${alg_curve%%:*}
  curve=${alg_curve#*:}
  name=${alg#dstu4145}-${curve#uacurve}
  openssl genpkey $engine -algorithm "$alg" -pkeyopt curve:"$curve" -out "$name.key" 2> /dev/null
  openssl pkey $engine -in "$name.key" -pubout -outform DER -out "$name.pub" 2> /dev/null
  openssl pkey $engine -in "$name.key" -outform DER -out "$name.der" 2> /dev/null
  spki_params "$name.pub" > "$name.params.der"
  prefixed 0 "$name.pub" > "$out/public-$name"
  if [ "$alg" = dstu4145le ]; then
    prefixed 1 "$name.der" > "$out/private-$name"
    prefixed 4 "$name.params.der" > "$out/parameters-$name"
  else
    prefixed 2 "$name.der" > "$out/private-$name"
    prefixed 5 "$name.params.der" > "$out/parameters-$name"
  fi
done
prefixed 3 le-163.der > "$out/private-auto-le-163"
