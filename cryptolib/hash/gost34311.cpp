/*
 * Hashes 32-byte blocks by a step function while keeping two side totals, a block count and a
 * 256-bit sum of the blocks. ProcessBlocks updates all three for full blocks; Final turns the
 * count into a bit length, steps the zero-padded rest if there is any, then the length, then the
 * sum. Init clears the running values but keeps the S-box. With the same S-box, GetParam and
 * SetParam can carry a message in progress to another object through cache, count, sum and hash,
 * if done before Final.
 */
#include "cryptolib/hash/gost34311.h"

#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

using bytes::LoadLe32;
using bytes::StoreLe32;

namespace {

constexpr uint8_t kC3[32] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF,
                             0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00,
                             0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF};

// A(y4 || y3 || y2 || y1) = (y1 ^ y2) || y4 || y3 || y2.
void TransformA(uint8_t y[32]) {
  // y1 is the lowest eight bytes. Its XOR with y2 is saved first because the move down overwrites
  // y1.
  uint8_t low[8];
  for (int i = 0; i < 8; ++i) low[i] = y[i] ^ y[8 + i];
  std::memmove(y, y + 8, 24);
  std::memcpy(y + 24, low, 8);
}

// psi^count over sixteen 16-bit words (word 0 = bytes 0..1): each application
// shifts the words down by one and appends y1^y2^y3^y4^y13^y16.
void ApplyPsi(uint16_t words[16], int count) {
  // Instead of shifting sixteen words each time, the sequence grows and the result is the window
  // starting at count. The array has room for 64 applications; Step needs up to 61.
  uint16_t run[16 + 64];
  std::memcpy(run, words, 32);
  for (int k = 0; k < count; ++k)
    run[16 + k] = run[k] ^ run[k + 1] ^ run[k + 2] ^ run[k + 3] ^ run[k + 12] ^ run[k + 15];
  std::memcpy(words, run + count, 32);
}

void LoadWords(uint16_t words[16], const uint8_t bytes[32]) {
  for (int i = 0; i < 16; ++i) words[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

}  // namespace

CGOST3431195::CGOST3431195() = default;

CGOST3431195::~CGOST3431195() {
  SecureWipe(sigma_, sizeof(sigma_));
  SecureWipe(h_, sizeof(h_));
  SecureWipe(length_, sizeof(length_));
  cipher_.WipeKey();
}

int32_t CGOST3431195::Init(const void* startVector, uint32_t length) {
  if (length != 0 && length != 32) return kBadLength;
  if (length == 0 && startVector != nullptr) return kNullPointer;
  if (startVector != nullptr) {
    std::memcpy(h_, startVector, 32);
  } else {
    std::memset(h_, 0, 32);
  }
  std::memset(sigma_, 0, sizeof(sigma_));
  std::memset(length_, 0, sizeof(length_));
  fill_ = 0;
  return kOk;
}

void CGOST3431195::AddToControlSum(const uint8_t block[32]) {
  uint64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    // The upper half of the 64-bit total is the carry: 0xFFFFFFFF plus 1 stores 0 and carries 1.
    // What leaves word 7 gathers in word 8, which Final does not hash.
    carry += uint64_t(sigma_[i]) + LoadLe32(block + 4 * i);
    sigma_[i] = uint32_t(carry);
    carry >>= 32;
  }
  sigma_[8] += uint32_t(carry);
}

void CGOST3431195::ProcessBlocks(const uint8_t* data, uint32_t count) {
  uint64_t carry = count;
  for (int i = 0; i < 4 && carry != 0; ++i) {
    carry += length_[i];
    length_[i] = uint32_t(carry);
    carry >>= 32;
  }
  for (uint32_t b = 0; b < count; ++b) {
    AddToControlSum(data + 32 * b);
    Step(data + 32 * b);
  }
}

void CGOST3431195::Step(const uint8_t m[32]) {
  // Key generation: K1..K4 = P(U ^ V), key j in lane j-1 of the four
  // encryptions, which run together.
  uint8_t u[32], v[32], s[32];
  uint32_t keys[8][8] = {}, a[8] = {}, b[8] = {};
  std::memcpy(u, h_, 32);
  std::memcpy(v, m, 32);
  for (int j = 0; j < 4; ++j) {
    // The first key uses H and M as they are. Each later one advances U by one application of A
    // and V by two, so the keys must be made in this order.
    if (j > 0) {
      TransformA(u);
      if (j == 2)
        for (int i = 0; i < 32; ++i) u[i] ^= kC3[i];
      TransformA(v);
      TransformA(v);
    }
    // P transposes bytes: word k of the key gathers byte k of each 64-bit part, so word 1 is built
    // from bytes 1, 9, 17 and 25. Lanes 4 to 7 stay zero.
    for (int k = 0; k < 8; ++k)
      keys[k][j] = uint32_t(u[k] ^ v[k]) | uint32_t(u[8 + k] ^ v[8 + k]) << 8 |
                   uint32_t(u[16 + k] ^ v[16 + k]) << 16 | uint32_t(u[24 + k] ^ v[24 + k]) << 24;
    // Encryption of the j-th 64-bit part of H.
    a[j] = LoadLe32(h_ + 8 * j);
    b[j] = LoadLe32(h_ + 8 * j + 4);
  }
  cipher_.EncryptLanes(keys, a, b, 4);
  for (int j = 0; j < 4; ++j) {
    // The halves are stored crossed: b becomes the low word of each part and a the high one, the
    // reverse of how they were loaded.
    StoreLe32(s + 8 * j, b[j]);
    StoreLe32(s + 8 * j + 4, a[j]);
  }
  SecureWipe(keys, sizeof(keys));
  SecureWipe(a, sizeof(a));
  SecureWipe(b, sizeof(b));
  // Mixing: H = psi^61(H ^ psi(M ^ psi^12(S))).
  uint16_t words[16], mw[16], hw[16];
  LoadWords(words, s);
  LoadWords(mw, m);
  LoadWords(hw, h_);
  ApplyPsi(words, 12);
  for (int i = 0; i < 16; ++i) words[i] ^= mw[i];
  ApplyPsi(words, 1);
  for (int i = 0; i < 16; ++i) words[i] ^= hw[i];
  ApplyPsi(words, 61);
  for (int i = 0; i < 16; ++i) {
    h_[2 * i] = uint8_t(words[i]);
    h_[2 * i + 1] = uint8_t(words[i] >> 8);
  }
  SecureWipe(u, sizeof(u));
  SecureWipe(v, sizeof(v));
  SecureWipe(s, sizeof(s));
  SecureWipe(words, sizeof(words));
}

int32_t CGOST3431195::Final(uint8_t lastBits, uint32_t bitCount) {
  if (bitCount > 7) return kBadLength;
  // Block counter * 256 + cached bits: shift the 128-bit counter left by 8.
  length_[4] = length_[3] >> 24;
  // Going from the high word down lets each word read its lower neighbour unshifted. The freed low
  // byte holds at most 8 * 31 + 7 = 255. Three blocks, 5 cached bytes and 2 bits give 768 + 42 =
  // 810. This must precede the append below, which raises fill_.
  for (int i = 3; i > 0; --i) length_[i] = length_[i] << 8 | length_[i - 1] >> 24;
  length_[0] = length_[0] << 8 | (8 * fill_ + bitCount);
  if (bitCount > 0) cache_[fill_++] = uint8_t(lastBits & ((1u << bitCount) - 1));
  // A message of whole blocks gets no padding block, and an empty one goes straight to the length.
  // The padded block enters the sum but not the block count.
  if (fill_ > 0) {
    std::memset(cache_ + fill_, 0, 32 - fill_);
    AddToControlSum(cache_);
    Step(cache_);
  }
  uint8_t block[32];
  for (int i = 0; i < 8; ++i) StoreLe32(block + 4 * i, length_[i]);
  Step(block);
  for (int i = 0; i < 8; ++i) StoreLe32(block + 4 * i, sigma_[i]);
  Step(block);
  SecureWipe(block, sizeof(block));
  fill_ = 0;
  return kOk;
}

void CGOST3431195::ReadHashValue(uint8_t* out, uint32_t length) const {
  std::memcpy(out, h_, length < 32 ? length : 32);
}

int32_t CGOST3431195::SetParam(uint32_t index, const void* data, uint32_t length, uint32_t form) {
  if (index > kParamHash) return kParamOutOfRange;
  if (data == nullptr) return kNullPointer;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  switch (index) {
    case kParamSBox:
      return cipher_.SetSBox(0, data, length, form);
    case kParamCache:
      if (length >= 32) return kBadValue;  // a full block is never cached
      std::memcpy(cache_, in, length);
      fill_ = length;
      return kOk;
    case kParamLength:
      if (length != 32) return kBadValue;
      for (int i = 0; i < 8; ++i) length_[i] = LoadLe32(in + 4 * i);
      return kOk;
    case kParamControlSum: {
      if (length == 0 || length > 64) return kBadValue;
      uint8_t sum[36] = {};
      // Input shorter than 36 bytes is extended with zeros and bytes past 36 are ignored; the 32
      // bytes GetParam returns leave word 8 zero.
      std::memcpy(sum, in, length < 36 ? length : 36);
      for (int i = 0; i < 9; ++i) sigma_[i] = LoadLe32(sum + 4 * i);
      return kOk;
    }
    default:  // kParamHash
      if (length != 32) return kBadValue;
      std::memcpy(h_, in, 32);
      return kOk;
  }
}

int32_t CGOST3431195::GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* form) const {
  if (index > kParamHash) return kParamOutOfRange;
  if (length == nullptr) return kNullPointer;
  if (index == kParamSBox) return cipher_.GetSBox(0, buffer, length, form);
  const uint32_t needed = index == kParamCache ? fill_ : 32;
  // This test precedes the null check, so a null buffer with *length 0 can ask for the size of the
  // 32-byte values. An empty cache needs 0 bytes yet still requires a buffer.
  if (*length < needed) {
    *length = needed;
    return kBadLength;
  }
  if (buffer == nullptr) return kNullPointer;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  switch (index) {
    case kParamCache:
      std::memcpy(out, cache_, fill_);
      break;
    case kParamLength:
      for (int i = 0; i < 8; ++i) StoreLe32(out + 4 * i, length_[i]);
      break;
    case kParamControlSum:
      for (int i = 0; i < 8; ++i) StoreLe32(out + 4 * i, sigma_[i]);
      break;
    default:
      std::memcpy(out, h_, 32);
      break;
  }
  *length = needed;
  if (form != nullptr) *form = 0;
  return kOk;
}

}  // namespace cryptolib
