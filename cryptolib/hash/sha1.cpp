/*
 * Computes SHA-1 over whole 64-byte blocks and pads the last one. Init must come first;
 * ProcessBlocks then counts and compresses full blocks, Final pads what is left in the cache, and
 * ReadHashValue serialises h_, which keeps the digest until the next Init. Compression runs on the
 * SHA extensions or on the portable Compress, as hardware_ says.
 */
#include "cryptolib/hash/sha1.h"

#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

using bytes::LoadBe32;
using bytes::Rotl;

namespace {
constexpr uint32_t kSha1Iv[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
}

CSHA160::~CSHA160() {
  SecureWipe(h_, sizeof(h_));
  SecureWipe(&blocks_, sizeof(blocks_));
}

const uint32_t* CSHA160::GetInitialHashValue() { return kSha1Iv; }

int32_t CSHA160::Init(const void*, uint32_t) {
  std::memcpy(h_, kSha1Iv, sizeof(h_));
  blocks_ = 0;
  fill_ = 0;
  return kOk;
}

void CSHA160::ProcessBlocks(const uint8_t* data, uint32_t count) {
  blocks_ += count;
  CompressBlocks(data, count);
}

void CSHA160::CompressBlocks(const uint8_t* data, uint32_t count) {
  if (hardware_) {
    Sha1CompressNi(h_, data, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) Compress(data + 64 * i);
}

void CSHA160::Compress(const uint8_t* block) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = LoadBe32(block + 4 * t);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  auto step = [&](int t, uint32_t f, uint32_t k) {
    uint32_t wt;
    if (t < 16) {
      wt = w[t];
    } else {
      // The schedule lives in 16 words used as a ring: w[t & 15] still holds word t-16 until it is
      // overwritten. Round 16 reads w[13], w[8], w[2] and w[0], then stores into w[0].
      wt = Rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
      w[t & 15] = wt;
    }
    const uint32_t temp = Rotl(a, 5) + f + e + k + wt;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  };
#pragma GCC unroll 20
  for (int t = 0; t < 20; ++t) step(t, (b & c) | (~b & d), 0x5A827999);
#pragma GCC unroll 20
  for (int t = 20; t < 40; ++t) step(t, b ^ c ^ d, 0x6ED9EBA1);
#pragma GCC unroll 20
  for (int t = 40; t < 60; ++t) step(t, (b & c) | (b & d) | (c & d), 0x8F1BBCDC);
#pragma GCC unroll 20
  for (int t = 60; t < 80; ++t) step(t, b ^ c ^ d, 0xCA62C1D6);
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

int32_t CSHA160::Final(uint8_t lastBits, uint32_t bitCount) {
  if (bitCount > 7) return kBadLength;
  // Taken before any padding, because ProcessBlocks below adds the padding block to blocks_.
  const uint64_t bitLength = blocks_ * 512 + uint64_t(fill_) * 8 + bitCount;
  const uint8_t mask = uint8_t(0xFF00 >> bitCount);
  // The marker bit follows the last message bit directly: with bitCount 3 and lastBits 0xFF the
  // mask is 0xE0, the marker 0x10 and the byte 0xF0.
  cache_[fill_++] = uint8_t((lastBits & mask) | (0x80 >> bitCount));
  // The length needs bytes 56 to 63. With 55 cached bytes the marker still fits before it; with 56
  // an extra block is needed.
  if (fill_ > 56) {
    std::memset(cache_ + fill_, 0, 64 - fill_);
    ProcessBlocks(cache_, 1);
    fill_ = 0;
  }
  std::memset(cache_ + fill_, 0, 56 - fill_);
  bytes::StoreBe64(cache_ + 56, bitLength);
  CompressBlocks(cache_, 1);
  fill_ = 0;
  return kOk;
}

void CSHA160::ReadHashValue(uint8_t* out, uint32_t length) const {
  uint8_t value[20];
  for (int i = 0; i < 5; ++i) bytes::StoreBe32(value + 4 * i, h_[i]);
  std::memcpy(out, value, length < 20 ? length : 20);
}

}  // namespace cryptolib
