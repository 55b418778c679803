#include "cryptolib/sym/gost28147/gost28147_lanes.h"

#include <cstring>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VY_GOST_AVX2 __attribute__((target("avx2")))
#define VY_GOST_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

namespace cryptolib {

bool Gost28147LanesInUse() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool inUse = CpuHas(CpuFeature::kAvx2);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Blocks a call keeps in flight: two vectors of eight, so that one vector's
// shuffles fill the other's waits.
constexpr size_t kGostVectors = 2;
constexpr size_t kGostLaneBlocks = 8 * kGostVectors;

// The S-box as the steps read it, in registers for the whole cycle.
struct GostShuffleRows {
  __m256i low[4], high[4], byteOf[4], nibble;
};

VY_GOST_AVX2_INLINE GostShuffleRows LoadShuffleRows(const CGOST2814789& core) {
  GostShuffleRows r;
  for (int k = 0; k < 4; ++k) {
    r.low[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(core.shuffleLow[k]));
    r.high[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(core.shuffleHigh[k]));
    r.byteOf[k] = _mm256_set1_epi32(int(0xFFu << (8 * k)));
  }
  r.nibble = _mm256_set1_epi8(0x0F);
  return r;
}

// b ^= F(a + k) in every lane: byte k of a word takes row 2k at its low
// nibble and row 2k+1 at its high one; the shuffles of one row pair serve all
// bytes, and the mask keeps byte k.
template <size_t V>
VY_GOST_AVX2_INLINE void GostLaneStep(const GostShuffleRows& t, const __m256i (&a)[V], __m256i (&b)[V], __m256i k) {
#pragma GCC unroll 2
  for (size_t v = 0; v < V; ++v) {
    const __m256i w = _mm256_add_epi32(a[v], k);
    const __m256i lo = _mm256_and_si256(w, t.nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(w, 4), t.nibble);
    __m256i s = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const __m256i byte = _mm256_or_si256(_mm256_shuffle_epi8(t.low[j], lo), _mm256_shuffle_epi8(t.high[j], hi));
      s = _mm256_or_si256(s, _mm256_and_si256(byte, t.byteOf[j]));
    }
    b[v] = _mm256_xor_si256(b[v], _mm256_or_si256(_mm256_slli_epi32(s, 11), _mm256_srli_epi32(s, 21)));
  }
}

template <bool Up, size_t V>
VY_GOST_AVX2_INLINE void GostLaneEight(const GostShuffleRows& t, const __m256i* k, __m256i (&a)[V],
                                       __m256i (&b)[V]) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    GostLaneStep(t, a, b, k[Up ? i : 7 - i]);
    GostLaneStep(t, b, a, k[Up ? i + 1 : 6 - i]);
  }
}

template <size_t V>
VY_GOST_AVX2_INLINE void GostLaneCycle(const GostShuffleRows& t, const __m256i* k, bool encrypt, __m256i (&a)[V],
                                       __m256i (&b)[V]) {
  if (encrypt) {
    for (int pass = 0; pass < 3; ++pass) GostLaneEight<true>(t, k, a, b);
    GostLaneEight<false>(t, k, a, b);
  } else {
    GostLaneEight<true>(t, k, a, b);
    for (int pass = 0; pass < 3; ++pass) GostLaneEight<false>(t, k, a, b);
  }
}

// Eight blocks (64 bytes) to the lanes: the first words of the blocks to a,
// the second ones to b, in the lane order [0 1 4 5 | 2 3 6 7]; Store undoes it.
VY_GOST_AVX2_INLINE void GostLoadBlocks(const uint8_t* in, __m256i& a, __m256i& b) {
  const __m256 x = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
  const __m256 y = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)));
  a = _mm256_castps_si256(_mm256_shuffle_ps(x, y, 0x88));
  b = _mm256_castps_si256(_mm256_shuffle_ps(x, y, 0xDD));
}
// The output block is b || a.
VY_GOST_AVX2_INLINE void GostStoreBlocks(uint8_t* out, __m256i a, __m256i b) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi32(b, a));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_unpackhi_epi32(b, a));
}

VY_GOST_AVX2 void GostEcbAvx2(const CGOST2814789& core, bool encrypt, const uint8_t* in, uint8_t* out, size_t count) {
  const GostShuffleRows t = LoadShuffleRows(core);
  __m256i k[8];
  for (int j = 0; j < 8; ++j) k[j] = _mm256_set1_epi32(int(core.key[j]));
  alignas(32) uint8_t tail[8 * kGostLaneBlocks];
  while (count > 0) {
    const size_t n = count < kGostLaneBlocks ? count : kGostLaneBlocks;
    const uint8_t* src = in;
    uint8_t* dst = out;
    if (n < kGostLaneBlocks) {  // a short last group runs padded
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, in, 8 * n);
      src = dst = tail;
    }
    __m256i a[kGostVectors], b[kGostVectors];
    for (size_t v = 0; v < kGostVectors; ++v) GostLoadBlocks(src + 64 * v, a[v], b[v]);
    GostLaneCycle(t, k, encrypt, a, b);
    for (size_t v = 0; v < kGostVectors; ++v) GostStoreBlocks(dst + 64 * v, a[v], b[v]);
    if (dst == tail) std::memcpy(out, tail, 8 * n);
    in += 8 * n;
    out += 8 * n;
    count -= n;
  }
  SecureWipe(tail, sizeof tail);
  SecureWipe(k, sizeof k);
}

VY_GOST_AVX2 void GostEncrypt8Avx2(const CGOST2814789& core, const uint32_t keys[8][8], uint32_t a[8], uint32_t b[8]) {
  const GostShuffleRows t = LoadShuffleRows(core);
  __m256i k[8];
  for (int j = 0; j < 8; ++j) k[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys[j]));
  __m256i va[1] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))};
  __m256i vb[1] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b))};
  GostLaneCycle(t, k, true, va, vb);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), va[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), vb[0]);
  SecureWipe(k, sizeof k);
}

}  // namespace

void Gost28147LanesEcb(const CGOST2814789& core, bool encrypt, const uint8_t* in, uint8_t* out, size_t count) {
  GostEcbAvx2(core, encrypt, in, out, count);
}

void Gost28147LanesEncrypt8(const CGOST2814789& core, const uint32_t keys[8][8], uint32_t a[8], uint32_t b[8]) {
  GostEncrypt8Avx2(core, keys, a, b);
}

#else

void Gost28147LanesEcb(const CGOST2814789&, bool, const uint8_t*, uint8_t*, size_t) {}
void Gost28147LanesEncrypt8(const CGOST2814789&, const uint32_t[8][8], uint32_t[8], uint32_t[8]) {}

#endif

}  // namespace cryptolib
