#include "cryptolib/hash/sha3.h"

#include <bit>
#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/status.h"
#include "cryptolib/hash/keccak_avx512.h"
#include "cryptolib/hash/keccak_constants.h"

namespace cryptolib {

namespace {

inline uint64_t Rotl64(uint64_t x, unsigned n) { return n == 0 ? x : (x << n) | (x >> (64 - n)); }

// One round from the lanes `in` to the lanes `out`. Theta's column parities
// come first; rho and pi are folded into the reads of each output row: lane
// (X, Y) after pi is lane (x, y) = ((X + 3Y) mod 5, X) before it. Then chi
// on the row, and iota on lane 0. With constant indices throughout, the
// compiler keeps both lane sets in registers.
[[gnu::always_inline]] inline void KeccakRound(const uint64_t (&in)[25], uint64_t (&out)[25], uint64_t rc) {
  uint64_t c[5], d[5];
#pragma GCC unroll 5
  for (int x = 0; x < 5; ++x) c[x] = in[x] ^ in[x + 5] ^ in[x + 10] ^ in[x + 15] ^ in[x + 20];
#pragma GCC unroll 5
  for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ Rotl64(c[(x + 1) % 5], 1);
#pragma GCC unroll 5
  for (int y = 0; y < 5; ++y) {
    uint64_t b[5];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) {
      const int source = (x + 3 * y) % 5 + 5 * x;
      b[x] = Rotl64(in[source] ^ d[source % 5], kKeccakRotations[source]);
    }
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) out[x + 5 * y] = b[x] ^ (~b[(x + 1) % 5] & b[(x + 2) % 5]);
  }
  out[0] ^= rc;
}

// Rounds unrolled by two: the lanes go from a to e and back, never copied.
// Each block is XORed into the first RateLanes lanes before its rounds; the
// lanes are read once and written once for the whole run.
template <uint32_t RateLanes>
[[gnu::always_inline]] inline void KeccakAbsorbRounds(uint64_t lanes[25], const uint8_t* data, uint32_t blocks) {
  uint64_t a[25], e[25];
#pragma GCC unroll 25
  for (int i = 0; i < 25; ++i) a[i] = lanes[i];
  for (uint32_t block = 0; block < blocks; ++block, data += 8 * RateLanes) {
#pragma GCC unroll 25
    for (uint32_t i = 0; i < RateLanes; ++i) a[i] ^= bytes::LoadLe64(data + 8 * i);
    for (int round = 0; round < 24; round += 2) {
      KeccakRound(a, e, kKeccakRoundConstants[round]);
      KeccakRound(e, a, kKeccakRoundConstants[round + 1]);
    }
  }
#pragma GCC unroll 25
  for (int i = 0; i < 25; ++i) lanes[i] = a[i];
}

template <uint32_t RateLanes>
void KeccakAbsorbPortable(uint64_t lanes[25], const uint8_t* data, uint32_t blocks) {
  KeccakAbsorbRounds<RateLanes>(lanes, data, blocks);
}

#if defined(__x86_64__)
// The same rounds where the compiler may take ANDN for chi's ~b & c and RORX
// for the rotations, which need no copy of their operand.
template <uint32_t RateLanes>
__attribute__((target("bmi,bmi2"))) void KeccakAbsorbBmi(uint64_t lanes[25], const uint8_t* data,
                                                          uint32_t blocks) {
  KeccakAbsorbRounds<RateLanes>(lanes, data, blocks);
}
#endif

}  // namespace

bool KeccakBmiInUse() {
#if defined(__x86_64__)
  static const bool inUse = CpuHas(CpuFeature::kBmi1) && CpuHas(CpuFeature::kBmi2);
  return inUse;
#else
  return false;
#endif
}

bool KeccakPathInUse(KeccakPath path) {
  switch (path) {
    case KeccakPath::kAvx512: return KeccakAvx512InUse();
    case KeccakPath::kBmi: return KeccakBmiInUse();
    case KeccakPath::kPortable: break;
  }
  return true;
}

KeccakPath KeccakFastestPath() {
  static const KeccakPath fastest = KeccakAvx512InUse() ? KeccakPath::kAvx512
                                    : KeccakBmiInUse()  ? KeccakPath::kBmi
                                                        : KeccakPath::kPortable;
  return fastest;
}

template <uint32_t RateLanes>
void KeccakAbsorb(KeccakPath path, uint64_t lanes[25], const uint8_t* data, uint32_t blocks) {
  if (blocks == 0) return;
#if defined(__x86_64__)
  if (path == KeccakPath::kAvx512) return KeccakAbsorbAvx512(lanes, data, blocks, RateLanes);
  if (path == KeccakPath::kBmi) return KeccakAbsorbBmi<RateLanes>(lanes, data, blocks);
#endif
  (void)path;
  KeccakAbsorbPortable<RateLanes>(lanes, data, blocks);
}

template void KeccakAbsorb<18>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
template void KeccakAbsorb<17>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
template void KeccakAbsorb<13>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
template void KeccakAbsorb<9>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
template void KeccakAbsorb<21>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);

void KeccakF1600Portable(uint64_t lanes[25]) { KeccakAbsorbPortable<0>(lanes, nullptr, 1); }

void KeccakF1600(uint64_t lanes[25]) {
#if defined(__x86_64__)
  if (KeccakFastestPath() == KeccakPath::kAvx512) return KeccakF1600Avx512(lanes);
  if (KeccakFastestPath() == KeccakPath::kBmi) return KeccakAbsorbBmi<0>(lanes, nullptr, 1);
#endif
  KeccakF1600Portable(lanes);
}

template <uint32_t Bits, uint32_t Suffix, uint32_t SuffixBits>
TSha3<Bits, Suffix, SuffixBits>::~TSha3() {
  SecureWipe(lanes_, sizeof(lanes_));
}

template <uint32_t Bits, uint32_t Suffix, uint32_t SuffixBits>
int32_t TSha3<Bits, Suffix, SuffixBits>::Init(const void*, uint32_t) {
  std::memset(lanes_, 0, sizeof(lanes_));
  this->fill_ = 0;
  return kOk;
}

template <uint32_t Bits, uint32_t Suffix, uint32_t SuffixBits>
void TSha3<Bits, Suffix, SuffixBits>::AbsorbBlock(const uint8_t* block) {
  KeccakAbsorb<kRate / 8>(path_, lanes_, block, 1);
}

template <uint32_t Bits, uint32_t Suffix, uint32_t SuffixBits>
void TSha3<Bits, Suffix, SuffixBits>::ProcessBlocks(const uint8_t* data, uint32_t count) {
  KeccakAbsorb<kRate / 8>(path_, lanes_, data, count);
}

template <uint32_t Bits, uint32_t Suffix, uint32_t SuffixBits>
int32_t TSha3<Bits, Suffix, SuffixBits>::Final(uint8_t lastBits, uint32_t bitCount) {
  if (bitCount > 7) return kBadLength;
  uint8_t* cache = this->cache_;
  const uint32_t f = this->fill_;
  // Message bits, suffix and the first pad bit: t bits, least significant first.
  const uint32_t tail = (lastBits & ((1u << bitCount) - 1)) | ((Suffix | (1u << SuffixBits)) << bitCount);
  const uint32_t t = bitCount + SuffixBits + 1;
  uint32_t last = f;  // last cache byte written
  cache[f] = uint8_t(tail);
  if (t > 8) {
    if (f + 1 < kRate) {
      last = f + 1;
      cache[last] = uint8_t(tail >> 8);
    } else {
      AbsorbBlock(cache);
      last = 0;
      cache[0] = uint8_t(tail >> 8);
    }
  }
  std::memset(cache + last + 1, 0, kRate - 1 - last);
  if (t == 8 && f == kRate - 1) {
    // The first pad bit took the block's last bit: the closing bit needs a block of its own.
    AbsorbBlock(cache);
    std::memset(cache, 0, kRate);
    cache[kRate - 1] = 0x80;
  } else {
    cache[kRate - 1] |= 0x80;
  }
  AbsorbBlock(cache);
  this->fill_ = 0;
  return kOk;
}

template <uint32_t Bits, uint32_t Suffix, uint32_t SuffixBits>
void TSha3<Bits, Suffix, SuffixBits>::ReadHashValue(uint8_t* out, uint32_t length) const {
  const uint32_t n = length < kHashSize ? length : kHashSize;
  if constexpr (std::endian::native == std::endian::little) {
    // The lanes' bytes in memory order are the output's. The byte-by-byte
    // form below was vectorised by the compiler into some five hundred
    // instructions.
    std::memcpy(out, lanes_, n);
  } else {
    uint8_t value[kHashSize];
    for (uint32_t i = 0; i < kHashSize; ++i) value[i] = uint8_t(lanes_[i / 8] >> (8 * (i % 8)));
    std::memcpy(out, value, n);
  }
}

template class TSha3<224, 2, 2>;
template class TSha3<256, 2, 2>;
template class TSha3<384, 2, 2>;
template class TSha3<512, 2, 2>;
template class TSha3<128, 15, 4>;
template class TSha3<256, 15, 4>;

}  // namespace cryptolib
