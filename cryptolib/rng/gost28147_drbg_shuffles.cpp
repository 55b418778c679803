#include "cryptolib/rng/gost28147_drbg_shuffles.h"

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_DRBG_SHUFFLES 1
#endif

namespace cryptolib {
#ifdef VY_DRBG_SHUFFLES
namespace {

#define VY_SHUFFLES __attribute__((target("avx2")))
#define VY_SHUFFLES_INLINE __attribute__((target("avx2"), always_inline)) inline

// A register of the chain is held in dwords 0 and 2 of a vector; dwords 1
// and 3 carry bits no result reads. A step b ^= rot11(S(a + k)):
// - the sum, with dword 2 shifted down by four (a 64-bit shift: dword 3's
//   bits land in the high nibbles, which no index reads): dword 0's bytes
//   index the S-box by their low nibbles, dword 2's by their high nibbles;
// - pair[j] holds row 2j in the low nibble of entry n and row 2j + 1 in the
//   high nibble, so one shuffle looks up both nibbles of byte j. Its index
//   is the split sum masked to the low nibbles of bytes j and 8 + j: every
//   other byte looks up entry 0, the same bytes whatever the data, so the
//   XOR of the four results is the lookups XOR a constant of the S-box;
// - that XOR, kept to the low nibbles of dword 0 (L) and the high nibbles of
//   dword 2 (H), is the substituted word S = L xor H split in two (Rotated).
//   The constant goes through the same linear steps, and its image
//   (constantTerm) is XOR-ed into b apart from the lookups, off their path.
// Against an OR of lookups whose indexes zero the other bytes (bit 7), the
// masking is one AND instead of an AND and an OR: a cycle less a step.
// Nothing reads memory at an address taken from the key or the data, and
// nothing branches on them.
struct TShuffleTables {
  __m128i pair[4];
  __m128i keep[4];       // 0x0F in bytes j and 8 + j
  __m128i halves;        // low nibbles of dword 0, high nibbles of dword 2
  __m128i constantTerm;  // what the entry-0 lookups add to b
};

// rot11(L xor H) in dwords 0 and 2: both halves gathered into every dword
// (two dword shuffles side by side), then a 64-bit shift of each lane
// [S | S] right by 21 leaves rot11(S) in its low dword, one shift instead of
// two and an XOR.
VY_SHUFFLES_INLINE __m128i Rotated(__m128i y) {
  const __m128i word =
      _mm_xor_si128(_mm_shuffle_epi32(y, _MM_SHUFFLE(2, 2, 0, 0)), _mm_shuffle_epi32(y, _MM_SHUFFLE(0, 0, 2, 2)));
  return _mm_srli_epi64(word, 21);
}

VY_SHUFFLES_INLINE __m128i Step(const TShuffleTables& t, __m128i a, __m128i b, __m128i k) {
  const __m128i sum = _mm_add_epi32(a, k);
  const __m128i split = _mm_blend_epi32(sum, _mm_srli_epi64(sum, 4), 0x4);
  __m128i s[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) s[j] = _mm_shuffle_epi8(t.pair[j], _mm_and_si128(split, t.keep[j]));
  const __m128i y = _mm_and_si128(_mm_xor_si128(_mm_xor_si128(s[0], s[1]), _mm_xor_si128(s[2], s[3])), t.halves);
  // b and the constant meet before the lookups arrive: pinned by an empty
  // statement, as the compiler would add the constant to the lookups instead.
  __m128i early = _mm_xor_si128(b, t.constantTerm);
  asm("" : "+x"(early));
  return _mm_xor_si128(early, Rotated(y));
}

// The 32-step encryption cycle (the key words in order three times, then in
// reverse) on the block (a, b); the output block is (b, a).
VY_SHUFFLES_INLINE void Encipher(const TShuffleTables& t, const __m128i* k, __m128i& a, __m128i& b) {
#pragma GCC unroll 3
  for (int pass = 0; pass < 3; ++pass) {
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
      b = Step(t, a, b, k[i]);
      a = Step(t, b, a, k[i + 1]);
    }
  }
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    b = Step(t, a, b, k[7 - i]);
    a = Step(t, b, a, k[6 - i]);
  }
}

// A word in every dword (the register layout needs dwords 0 and 2).
VY_SHUFFLES_INLINE __m128i Word(uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }

VY_SHUFFLES void RunShuffles(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8], uint8_t* out,
                             uint32_t count) {
  TShuffleTables t;
  for (int j = 0; j < 4; ++j)
    t.pair[j] = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cipher.shuffleLow[j])),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(cipher.shuffleHigh[j])));
  t.halves = _mm_set_epi32(0, int(0xF0F0F0F0u), 0, 0x0F0F0F0F);
  __m128i entryZero = _mm_setzero_si128();
  for (int j = 0; j < 4; ++j) {
    const int byteJ = int(0xFFu << (8 * j));
    const __m128i kept = _mm_set_epi32(0, byteJ, 0, byteJ);
    t.keep[j] = _mm_and_si128(kept, _mm_set1_epi8(0x0F));
    entryZero = _mm_xor_si128(entryZero, _mm_andnot_si128(kept, _mm_shuffle_epi8(t.pair[j], _mm_setzero_si128())));
  }
  t.constantTerm = Rotated(_mm_and_si128(entryZero, t.halves));
  __m128i k[8];
  for (int j = 0; j < 8; ++j) k[j] = Word(cipher.key[j]);

  const __m128i i1 = Word(bytes::LoadLe32(i)), i2 = Word(bytes::LoadLe32(i + 4));
  __m128i v1 = Word(bytes::LoadLe32(v)), v2 = Word(bytes::LoadLe32(v + 4));
  __m128i x1 = Word(bytes::LoadLe32(x)), x2 = Word(bytes::LoadLe32(x + 4));
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      __m128i a = _mm_xor_si128(i1, v1), b = _mm_xor_si128(i2, v2);
      Encipher(t, k, a, b);
      x1 = b;
      x2 = a;
      a = _mm_xor_si128(i1, x1);
      b = _mm_xor_si128(i2, x2);
      Encipher(t, k, a, b);
      v1 = b;
      v2 = a;
      byte = (byte << 1) | (uint32_t(_mm_cvtsi128_si32(x1)) & 1);
    }
    out[n] = uint8_t(byte);
  }
  bytes::StoreLe32(v, uint32_t(_mm_cvtsi128_si32(v1)));
  bytes::StoreLe32(v + 4, uint32_t(_mm_cvtsi128_si32(v2)));
  bytes::StoreLe32(x, uint32_t(_mm_cvtsi128_si32(x1)));
  bytes::StoreLe32(x + 4, uint32_t(_mm_cvtsi128_si32(x2)));
  SecureWipe(k, sizeof k);
  SecureWipe(&t, sizeof t);
}

}  // namespace

bool Gost28147DrbgShufflesAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx2);
  return available;
}

void Gost28147DrbgBytesShuffles(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8],
                                uint8_t* out, uint32_t count) {
  RunShuffles(cipher, i, v, x, out, count);
}
#else
bool Gost28147DrbgShufflesAvailable() { return false; }
// Never reached: the caller checks Gost28147DrbgShufflesAvailable() first.
void Gost28147DrbgBytesShuffles(const CGOST2814789&, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t) {}
#endif

}  // namespace cryptolib
