#include "cryptolib/sym/chacha20/chacha20_lanes.h"

#include <cstring>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/chacha20/chacha20_lanes_avx2.h"
#include "cryptolib/sym/chacha20/chacha20_lanes_avx512.h"

namespace cryptolib {
namespace {

// Vectors of 32-bit words through the compiler's vector extension, compiled
// to SSE2 (the AVX2 form is chacha20_lanes_avx2.cpp). Everything takes
// vectors by reference (none crosses a call boundary).
using V4 = uint32_t __attribute__((vector_size(16)));
using Halves4 = uint16_t __attribute__((vector_size(16)));

#define VY_LANES_INLINE __attribute__((always_inline)) inline

template <int N, class V>
VY_LANES_INLINE void Rotl(V& v) {
  v = (v << N) | (v >> (32 - N));
}
// Rotation by 16 as a shuffle of the 16-bit halves. __builtin_shufflevector
// takes constant indices and is known to GCC and Clang alike.
VY_LANES_INLINE void Rotl16(V4& v) {
  const Halves4 h = (Halves4)v;
  v = (V4)__builtin_shufflevector(h, h, 1, 0, 3, 2, 5, 4, 7, 6);
}
VY_LANES_INLINE void Rotl8(V4& v) { Rotl<8>(v); }
template <class V>
VY_LANES_INLINE void QuarterRound(V& a, V& b, V& c, V& d) {
  a += b; d ^= a; Rotl16(d);
  c += d; b ^= c; Rotl<12>(b);
  a += b; d ^= a; Rotl8(d);
  c += d; b ^= c; Rotl<7>(b);
}

// 4x4 transposition: (a, b, c, d) hold words k to k + 3 of the blocks;
// afterwards a, b, c, d hold the four words of blocks 0, 1, 2, 3.
VY_LANES_INLINE void Transpose(V4& a, V4& b, V4& c, V4& d) {
  const V4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const V4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

template <class V>
VY_LANES_INLINE void XorStore(uint8_t* out, const uint8_t* in, const V& v) {
  V data;
  std::memcpy(&data, in, sizeof data);
  data ^= v;
  std::memcpy(out, &data, sizeof data);
}

// One group of lanes: x[i] = word i of every block, the block counters
// counter + 0, 1, ...; out = in XOR their keystream, block after block.
template <class V>
VY_LANES_INLINE void Group(const uint32_t* state, uint32_t counter, const uint8_t* in, uint8_t* out) {
  constexpr int kLanes = sizeof(V) / 4, kRounds = 10;
  V lane = {};
  for (int i = 0; i < kLanes; ++i) lane[i] = uint32_t(i);
  V x[16];
  for (int i = 0; i < 16; ++i) x[i] = V{} + state[i];
  x[12] = lane + counter;
  const V counters = x[12];
  for (int round = 0; round < kRounds; ++round) {
    QuarterRound(x[0], x[4], x[8], x[12]);
    QuarterRound(x[1], x[5], x[9], x[13]);
    QuarterRound(x[2], x[6], x[10], x[14]);
    QuarterRound(x[3], x[7], x[11], x[15]);
    QuarterRound(x[0], x[5], x[10], x[15]);
    QuarterRound(x[1], x[6], x[11], x[12]);
    QuarterRound(x[2], x[7], x[8], x[13]);
    QuarterRound(x[3], x[4], x[9], x[14]);
  }
  for (int i = 0; i < 16; ++i) x[i] += i == 12 ? counters : V{} + state[i];
  // The transposition and the stores unrolled: as loops they would keep x in
  // memory and index it there.
#pragma GCC unroll 4
  for (int k = 0; k < 16; k += 4) Transpose(x[k], x[k + 1], x[k + 2], x[k + 3]);
  // x[k + b] now holds words k to k + 3 of block b.
  for (int b = 0; b < 4; ++b)
    for (int k = 0; k < 16; k += 4) XorStore(out + 64 * b + 4 * k, in + 64 * b + 4 * k, x[k + b]);
}

// `groups` groups from block counter `counter` on.
template <class V>
VY_LANES_INLINE uint32_t Groups(const uint32_t* state, uint32_t counter, const uint8_t* in, uint8_t* out,
                                uint32_t groups) {
  constexpr uint32_t kBlocks = sizeof(V) / 4, kBytes = 64 * kBlocks;
  for (uint32_t g = 0; g < groups; ++g) Group<V>(state, counter + kBlocks * g, in + kBytes * g, out + kBytes * g);
  return kBlocks * groups;
}

#if defined(__x86_64__) || defined(__i386__)

__attribute__((target("sse2"))) uint32_t Sse2Groups(const uint32_t* state, uint32_t counter, const uint8_t* in,
                                                      uint8_t* out, uint32_t groups) {
  return Groups<V4>(state, counter, in, out, groups);
}

#endif  // x86

}  // namespace

bool ChaCha20LaneWidthInUse(uint32_t lanes) {
#if defined(__x86_64__) || defined(__i386__)
  switch (lanes) {
    case 16: return ChaCha20Avx512InUse();
#if defined(__x86_64__)
    case 8: return CpuHas(CpuFeature::kAvx2);
#endif
    case 4: return !PortableCryptoForced();
    default: return false;
  }
#else
  (void)lanes;
  return false;
#endif
}

uint32_t ChaCha20XorLanesOfWidth(uint32_t lanes, const uint32_t state[16], const uint8_t* in, uint8_t* out,
                                 uint32_t blocks) {
  if (!ChaCha20LaneWidthInUse(lanes)) return 0;
#if defined(__x86_64__) || defined(__i386__)
  if (lanes == 16) return ChaCha20Avx512Groups(state, in, out, blocks / 16);
  if (lanes == 8) return ChaCha20Avx2Groups(state, state[12], in, out, blocks / 8);
  return Sse2Groups(state, state[12], in, out, blocks / 4);
#else
  (void)state, (void)in, (void)out, (void)blocks;
  return 0;
#endif
}

bool ChaCha20HashingLanesInUse() {
  static const bool inUse =
      ChaCha20LaneWidthInUse(8) && !ChaCha20LaneWidthInUse(16) && CpuHas(CpuFeature::kBmi2);
  return inUse;
}

uint32_t ChaCha20XorLanesHashing(const uint32_t state[16], const uint8_t* in, uint8_t* out, uint32_t blocks,
                                 Poly1305Accumulator& mac, const uint8_t* macData) {
  if (!ChaCha20HashingLanesInUse()) return 0;
  return ChaCha20Avx2GroupsHashing(state, state[12], in, out, blocks / 8, mac, macData);
}

bool ChaCha20ShortRunInUse() { return ChaCha20Avx512InUse(); }

uint32_t ChaCha20XorShortRun(const uint32_t state[16], const uint8_t* in, uint8_t* out, uint32_t blocks) {
  return ChaCha20ShortRunInUse() ? ChaCha20Avx512ShortRun(state, state[12], in, out, blocks) : 0;
}

uint32_t ChaCha20XorLanes(const uint32_t state[16], const uint8_t* in, uint8_t* out, uint32_t blocks) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx512 = ChaCha20LaneWidthInUse(16);
  static const bool avx2 = ChaCha20LaneWidthInUse(8);
  static const bool sse2 = ChaCha20LaneWidthInUse(4);
  uint32_t done = avx512 ? ChaCha20Avx512Groups(state, in, out, blocks / 16) : 0;
  if (avx512) {
    // A last single block is the caller's: the one-block code takes less
    // time than the vector rounds' chain of dependent steps.
    if (blocks - done > 1)
      done += ChaCha20Avx512ShortRun(state, state[12] + done, in + 64 * done, out + 64 * done, blocks - done);
    return done;
  }
  if (avx2) done += ChaCha20Avx2Groups(state, state[12] + done, in + 64 * done, out + 64 * done, (blocks - done) / 8);
  if (sse2) done += Sse2Groups(state, state[12] + done, in + 64 * done, out + 64 * done, (blocks - done) / 4);
  return done;
#else  // the lanes are x86 code: the caller's portable rounds do every block.
  (void)state, (void)in, (void)out, (void)blocks;
  return 0;
#endif
}

}  // namespace cryptolib
