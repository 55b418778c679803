#include "cryptolib/hash/keccak_avx512.h"

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/cpu_features.h"
#include "cryptolib/hash/keccak_constants.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_KECCAK_TARGET __attribute__((target("avx512f,avx512vl")))
#define VY_KECCAK_INLINE __attribute__((target("avx512f,avx512vl"), always_inline)) inline
#endif

namespace cryptolib {

bool KeccakAvx512InUse() {
#if defined(__x86_64__)
  static const bool inUse = CpuHas(CpuFeature::kAvx512Vl);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

// One lane in the low half of a 128-bit register; the high half is carried
// along and never read.
using Lane = uint64_t __attribute__((vector_size(16)));

// A shift pair by a constant, which the compiler emits as one VPROLQ.
template <unsigned N>
VY_KECCAK_INLINE Lane Rotl(Lane x) {
  if constexpr (N == 0) {
    return x;
  } else {
    return (x << N) | (x >> (64 - N));
  }
}

// a ^ b ^ c and a ^ (~b & c), one VPTERNLOGQ each.
VY_KECCAK_INLINE Lane Xor3(Lane a, Lane b, Lane c) {
  return Lane(_mm_ternarylogic_epi64(__m128i(a), __m128i(b), __m128i(c), 0x96));
}
VY_KECCAK_INLINE Lane Chi(Lane a, Lane b, Lane c) {
  return Lane(_mm_ternarylogic_epi64(__m128i(a), __m128i(b), __m128i(c), 0xD2));
}

// The rotated lane `source` after theta (column parity d of its column).
template <int Source>
VY_KECCAK_INLINE Lane ThetaRho(const Lane (&in)[25], const Lane (&d)[5]) {
  return Rotl<kKeccakRotations[Source]>(in[Source] ^ d[Source % 5]);
}

// Output row y: lane (X, y) after pi is lane ((X + 3y) mod 5, X) before it;
// then chi along the row.
template <int Y>
VY_KECCAK_INLINE void Row(const Lane (&in)[25], const Lane (&d)[5], Lane (&out)[25]) {
  const Lane b0 = ThetaRho<(0 + 3 * Y) % 5 + 0>(in, d);
  const Lane b1 = ThetaRho<(1 + 3 * Y) % 5 + 5>(in, d);
  const Lane b2 = ThetaRho<(2 + 3 * Y) % 5 + 10>(in, d);
  const Lane b3 = ThetaRho<(3 + 3 * Y) % 5 + 15>(in, d);
  const Lane b4 = ThetaRho<(4 + 3 * Y) % 5 + 20>(in, d);
  out[5 * Y + 0] = Chi(b0, b1, b2);
  out[5 * Y + 1] = Chi(b1, b2, b3);
  out[5 * Y + 2] = Chi(b2, b3, b4);
  out[5 * Y + 3] = Chi(b3, b4, b0);
  out[5 * Y + 4] = Chi(b4, b0, b1);
}

// One round from `in` to `out`: theta's column parities, then each output
// row from its five rotated source lanes, then iota on lane 0.
VY_KECCAK_INLINE void Round(const Lane (&in)[25], Lane (&out)[25], Lane rc) {
  Lane c[5], d[5];
#pragma GCC unroll 5
  for (int x = 0; x < 5; ++x) c[x] = Xor3(Xor3(in[x], in[x + 5], in[x + 10]), in[x + 15], in[x + 20]);
#pragma GCC unroll 5
  for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ Rotl<1>(c[(x + 1) % 5]);
  Row<0>(in, d, out);
  Row<1>(in, d, out);
  Row<2>(in, d, out);
  Row<3>(in, d, out);
  Row<4>(in, d, out);
  out[0] ^= rc;
}

// The 25 lanes stay in the 32 vector registers from the first block to the
// last: each block is XORed into the first rateLanes lanes there, the rounds
// go from a to e and back, and pi is only a choice of which register each
// output reads. rateLanes is a constant wherever this is inlined, so the
// lanes are indexed by constants only.
VY_KECCAK_INLINE void AbsorbInRegisters(uint64_t lanes[25], const uint8_t* data, uint32_t blocks, uint32_t rateLanes) {
  Lane a[25], e[25];
#pragma GCC unroll 25
  for (int i = 0; i < 25; ++i) a[i] = Lane{lanes[i], 0};
  for (uint32_t block = 0; block < blocks; ++block, data += 8 * rateLanes) {
#pragma GCC unroll 25
    for (uint32_t i = 0; i < rateLanes; ++i) a[i] ^= Lane{bytes::LoadLe64(data + 8 * i), 0};
    for (int round = 0; round < 24; round += 2) {
      Round(a, e, Lane{kKeccakRoundConstants[round], 0});
      Round(e, a, Lane{kKeccakRoundConstants[round + 1], 0});
    }
  }
#pragma GCC unroll 25
  for (int i = 0; i < 25; ++i) lanes[i] = a[i][0];
}

// One function a rate: those of SHA3-224/256/384/512 and SHAKE128
// (SHAKE256's is SHA3-256's), and none for the bare permutation.
VY_KECCAK_TARGET void Absorb0(uint64_t* lanes, const uint8_t* data, uint32_t blocks) {
  AbsorbInRegisters(lanes, data, blocks, 0);
}
VY_KECCAK_TARGET void Absorb9(uint64_t* lanes, const uint8_t* data, uint32_t blocks) {
  AbsorbInRegisters(lanes, data, blocks, 9);
}
VY_KECCAK_TARGET void Absorb13(uint64_t* lanes, const uint8_t* data, uint32_t blocks) {
  AbsorbInRegisters(lanes, data, blocks, 13);
}
VY_KECCAK_TARGET void Absorb17(uint64_t* lanes, const uint8_t* data, uint32_t blocks) {
  AbsorbInRegisters(lanes, data, blocks, 17);
}
VY_KECCAK_TARGET void Absorb18(uint64_t* lanes, const uint8_t* data, uint32_t blocks) {
  AbsorbInRegisters(lanes, data, blocks, 18);
}
VY_KECCAK_TARGET void Absorb21(uint64_t* lanes, const uint8_t* data, uint32_t blocks) {
  AbsorbInRegisters(lanes, data, blocks, 21);
}

}  // namespace

bool KeccakAvx512Absorbs(uint32_t rateLanes) {
  return rateLanes == 9 || rateLanes == 13 || rateLanes == 17 || rateLanes == 18 || rateLanes == 21;
}

void KeccakAbsorbAvx512(uint64_t lanes[25], const uint8_t* data, uint32_t blocks, uint32_t rateLanes) {
  switch (rateLanes) {
    case 9: return Absorb9(lanes, data, blocks);
    case 13: return Absorb13(lanes, data, blocks);
    case 17: return Absorb17(lanes, data, blocks);
    case 18: return Absorb18(lanes, data, blocks);
    case 21: return Absorb21(lanes, data, blocks);
  }
}

void KeccakF1600Avx512(uint64_t lanes[25]) { Absorb0(lanes, nullptr, 1); }

#else

bool KeccakAvx512Absorbs(uint32_t) { return false; }
void KeccakAbsorbAvx512(uint64_t*, const uint8_t*, uint32_t, uint32_t) {}
void KeccakF1600Avx512(uint64_t*) {}

#endif

}  // namespace cryptolib
