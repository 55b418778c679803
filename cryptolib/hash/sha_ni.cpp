#include "cryptolib/hash/sha_ni.h"

#include <utility>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/hash/sha2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VY_SHA_TARGET __attribute__((target("sha,sse4.1")))
#define VY_SHA_INLINE __attribute__((target("sha,sse4.1"), always_inline)) inline
#endif

namespace cryptolib {

bool ShaNiInUse() {
  static const bool inUse = CpuHas(CpuFeature::kSha);
  return inUse;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

VY_SHA_INLINE __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The message words of a block, four to a register, as big-endian numbers.
VY_SHA_INLINE void LoadMessage(const uint8_t* block, __m128i (&w)[4], __m128i byteSwap) {
  for (int i = 0; i < 4; ++i) w[i] = _mm_shuffle_epi8(Load(block + 16 * i), byteSwap);
}

// SHA-1: four rounds per group; e holds E plus the group's schedule words,
// next is the state that gives the following group's E. The schedule for
// later groups is prepared three groups ahead (SHA1MSG1, XOR, SHA1MSG2).
struct Sha1State {
  __m128i abcd, e, next;
  __m128i w[4];
};

template <int G>
VY_SHA_INLINE void Sha1Group(Sha1State& s) {
  if constexpr (G > 0) s.e = _mm_sha1nexte_epu32(s.next, s.w[G % 4]);
  s.next = s.abcd;
  if constexpr (G >= 3 && G <= 18) s.w[(G + 1) % 4] = _mm_sha1msg2_epu32(s.w[(G + 1) % 4], s.w[G % 4]);
  s.abcd = _mm_sha1rnds4_epu32(s.abcd, s.e, G / 5);
  if constexpr (G >= 1 && G <= 16) s.w[(G + 3) % 4] = _mm_sha1msg1_epu32(s.w[(G + 3) % 4], s.w[G % 4]);
  if constexpr (G >= 2 && G <= 17) s.w[(G + 2) % 4] = _mm_xor_si128(s.w[(G + 2) % 4], s.w[G % 4]);
}

template <int... G>
VY_SHA_INLINE void Sha1Groups(Sha1State& s, std::integer_sequence<int, G...>) {
  (Sha1Group<G>(s), ...);
}

// SHA-256: two SHA256RNDS2 per group of four rounds on the halves ABEF and
// CDGH; the schedule is prepared with SHA256MSG1/SHA256MSG2.
struct Sha256State {
  __m128i abef, cdgh;
  __m128i w[4];
};

template <int G>
VY_SHA_INLINE void Sha256Group(Sha256State& s, const uint32_t* k) {
  __m128i m = _mm_add_epi32(s.w[G % 4], Load(k + 4 * G));
  s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, m);
  if constexpr (G >= 3 && G <= 14) {
    const __m128i shifted = _mm_alignr_epi8(s.w[G % 4], s.w[(G + 3) % 4], 4);
    s.w[(G + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(s.w[(G + 1) % 4], shifted), s.w[G % 4]);
  }
  m = _mm_shuffle_epi32(m, 0x0E);
  s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, m);
  if constexpr (G >= 1 && G <= 12) s.w[(G + 3) % 4] = _mm_sha256msg1_epu32(s.w[(G + 3) % 4], s.w[G % 4]);
}

template <int... G>
VY_SHA_INLINE void Sha256Groups(Sha256State& s, const uint32_t* k, std::integer_sequence<int, G...>) {
  (Sha256Group<G>(s, k), ...);
}

VY_SHA_TARGET void Sha1Blocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  Sha1State s;
  __m128i abcd = _mm_shuffle_epi32(Load(state), 0x1B);  // A in the top lane
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    LoadMessage(data, s.w, byteSwap);
    s.abcd = abcd;
    s.e = _mm_add_epi32(e, s.w[0]);
    Sha1Groups(s, std::make_integer_sequence<int, 20>{});
    e = _mm_sha1nexte_epu32(s.next, e);
    abcd = _mm_add_epi32(s.abcd, abcd);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

VY_SHA_TARGET void Sha256Blocks(uint32_t state[8], const uint8_t* data, size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
  const uint32_t* k = TSha2<uint32_t, 32>::GetRoundConstants();
  // From A..D, E..H to the register halves ABEF and CDGH (A, C in the top lanes).
  const __m128i dcba = _mm_shuffle_epi32(Load(state), 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(Load(state + 4), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
  Sha256State s;
  for (; blocks > 0; --blocks, data += 64) {
    LoadMessage(data, s.w, byteSwap);
    s.abef = abef;
    s.cdgh = cdgh;
    Sha256Groups(s, k, std::make_integer_sequence<int, 16>{});
    abef = _mm_add_epi32(s.abef, abef);
    cdgh = _mm_add_epi32(s.cdgh, cdgh);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace

void Sha1CompressNi(uint32_t state[5], const uint8_t* data, size_t blocks) { Sha1Blocks(state, data, blocks); }
void Sha256CompressNi(uint32_t state[8], const uint8_t* data, size_t blocks) { Sha256Blocks(state, data, blocks); }

#else  // no SHA extensions on this architecture: ShaNiInUse() is false and nothing calls these.

void Sha1CompressNi(uint32_t*, const uint8_t*, size_t) {}
void Sha256CompressNi(uint32_t*, const uint8_t*, size_t) {}

#endif

}  // namespace cryptolib
