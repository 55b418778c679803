/*
 * Cuts a little-endian hash value down to its top nbits bits by dropping low bytes, then shifting
 * right across byte boundaries.
 */
#include "cryptolib/ecsig/ecdsa_hash.h"

#include <cstring>

namespace cryptolib {

void EcdsaHashToE(const uint8_t* hash, uint32_t hashLength, uint32_t maxBytes, uint32_t nbits, uint8_t* out,
                  uint32_t outLength) {
  std::memset(out, 0, outLength);
  if (hashLength > maxBytes) {
    hash += hashLength - maxBytes;
    hashLength = maxBytes;
  }
  const uint32_t hashBits = 8 * hashLength;
  // A 32-byte hash with nbits 233 gives shift 23, so byteShift 2 and bitShift 7: out[0] joins the
  // top bit of hash[2] to the low seven of hash[3].
  const uint32_t shift = hashBits > nbits ? hashBits - nbits : 0;
  const uint32_t byteShift = shift / 8, bitShift = shift % 8;
  for (uint32_t j = 0; j < outLength && j + byteShift < hashLength; ++j) {
    uint32_t v = hash[j + byteShift] >> bitShift;
    if (bitShift != 0 && j + byteShift + 1 < hashLength) v |= static_cast<uint32_t>(hash[j + byteShift + 1]) << (8 - bitShift);
    out[j] = static_cast<uint8_t>(v);
  }
  // No bit at nbits or above remains.
  for (uint32_t bit = nbits; bit < 8 * outLength; ++bit) out[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

}  // namespace cryptolib
