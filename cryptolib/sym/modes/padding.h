// Padding of the last partial block of a message (types 0 to 15) and its
// removal after decryption, for every block size of the library.
//
// Normal layout: tail first, padding after it. Reversed layout (the Kalyna
// CFB mode): padding first, tail at the end of the block; the bit-marker types
// keep the normal layout there too.
#pragma once

#include <cstdint>

namespace cryptolib {

constexpr uint32_t kMaxPadType = 15;

// Keeps the k most significant bits of a byte (k = 0 and 8 keep the whole byte).
constexpr uint8_t kLastBitsMask[9] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

// block: B bytes out; outLength: bytes the caller emits (n for type 0, else B).
// Refuses a type above 15 (-8), a tail of B bytes or more, and an empty tail
// for a type that does not add a whole padding block (-6).
int32_t PadFinalBlock(uint32_t blockSize, bool reversed, uint8_t* block, uint32_t* outLength,
                      const uint8_t* tail, uint32_t n, uint32_t lastBits, uint32_t padType);

// Finds how many of the decrypted bytes are message. A count larger than the
// data, or a missing bit marker, is -24; so is, for types 9 and 15, a last
// block that is not their padding (a count of 1 to B with every pad byte
// equal to it, checked in constant time). A type above 15 is -8.
int32_t UnpadFinalBlock(uint32_t blockSize, bool reversed, uint32_t* outLength, uint32_t* lastBits,
                        uint8_t* data, uint32_t length, uint32_t padType);

inline int32_t PadFinalBlock64(uint8_t* block, uint32_t* outLength, const uint8_t* tail, uint32_t n,
                               uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(8, false, block, outLength, tail, n, lastBits, padType);
}
inline int32_t PadFinalBlock128(uint8_t* block, uint32_t* outLength, const uint8_t* tail, uint32_t n,
                                uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(16, false, block, outLength, tail, n, lastBits, padType);
}
inline int32_t PadFinalBlock256(uint8_t* block, uint32_t* outLength, const uint8_t* tail, uint32_t n,
                                uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(32, false, block, outLength, tail, n, lastBits, padType);
}
inline int32_t PadFinalBlock512(uint8_t* block, uint32_t* outLength, const uint8_t* tail, uint32_t n,
                                uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(64, false, block, outLength, tail, n, lastBits, padType);
}
inline int32_t PadFinalBlock1024(uint8_t* block, uint32_t* outLength, const uint8_t* tail, uint32_t n,
                                 uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(128, false, block, outLength, tail, n, lastBits, padType);
}
inline int32_t PadFinalBlockReversed128(uint8_t* block, uint32_t* outLength, const uint8_t* tail,
                                        uint32_t n, uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(16, true, block, outLength, tail, n, lastBits, padType);
}
inline int32_t PadFinalBlockReversed256(uint8_t* block, uint32_t* outLength, const uint8_t* tail,
                                        uint32_t n, uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(32, true, block, outLength, tail, n, lastBits, padType);
}
inline int32_t PadFinalBlockReversed512(uint8_t* block, uint32_t* outLength, const uint8_t* tail,
                                        uint32_t n, uint32_t lastBits, uint32_t padType) {
  return PadFinalBlock(64, true, block, outLength, tail, n, lastBits, padType);
}

inline int32_t UnpadFinalBlock64(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length,
                                 uint32_t padType) {
  return UnpadFinalBlock(8, false, outLength, lastBits, data, length, padType);
}
inline int32_t UnpadFinalBlock128(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length,
                                  uint32_t padType) {
  return UnpadFinalBlock(16, false, outLength, lastBits, data, length, padType);
}
inline int32_t UnpadFinalBlock256(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length,
                                  uint32_t padType) {
  return UnpadFinalBlock(32, false, outLength, lastBits, data, length, padType);
}
inline int32_t UnpadFinalBlock512(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length,
                                  uint32_t padType) {
  return UnpadFinalBlock(64, false, outLength, lastBits, data, length, padType);
}
inline int32_t UnpadFinalBlock1024(uint32_t* outLength, uint32_t* lastBits, uint8_t* data, uint32_t length,
                                   uint32_t padType) {
  return UnpadFinalBlock(128, false, outLength, lastBits, data, length, padType);
}
inline int32_t UnpadFinalBlockReversed128(uint32_t* outLength, uint32_t* lastBits, uint8_t* data,
                                          uint32_t length, uint32_t padType) {
  return UnpadFinalBlock(16, true, outLength, lastBits, data, length, padType);
}
inline int32_t UnpadFinalBlockReversed256(uint32_t* outLength, uint32_t* lastBits, uint8_t* data,
                                          uint32_t length, uint32_t padType) {
  return UnpadFinalBlock(32, true, outLength, lastBits, data, length, padType);
}
inline int32_t UnpadFinalBlockReversed512(uint32_t* outLength, uint32_t* lastBits, uint8_t* data,
                                          uint32_t length, uint32_t padType) {
  return UnpadFinalBlock(64, true, outLength, lastBits, data, length, padType);
}

}  // namespace cryptolib
