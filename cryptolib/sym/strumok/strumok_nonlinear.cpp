#include "cryptolib/sym/strumok/strumok_nonlinear.h"

#include <cstddef>
#include <cstring>

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VY_STRUMOK_AVX2 __attribute__((target("avx2")))
#define VY_STRUMOK_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

namespace cryptolib {

namespace {

// All ones when a == b, else zero, without a branch.
inline uint64_t EqualMask(uint64_t a, uint64_t b) {
  const uint64_t d = a ^ b;
  return ((d | (0 - d)) >> 63) - 1;
}

// The byte of x that vector v, lane L, half q serves.
constexpr uint32_t ServedByte(uint32_t v, uint32_t lane, uint32_t half) { return 2 * v + lane + 4 * half; }

}  // namespace

void BuildStrumokCtTables(const uint8_t sboxes[1024], const uint8_t matrix[64], StrumokCtTables& t) {
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t i = 0; i < 32; ++i) {
      uint64_t w = 0;
      for (uint32_t b = 0; b < 8; ++b) w |= uint64_t(sboxes[256 * k + 8 * i + b]) << (8 * b);
      t.sboxWords[k][i] = w;
    }
  for (uint32_t j = 0; j < 8; ++j) {
    uint8_t column[8];
    for (uint32_t r = 0; r < 8; ++r) column[r] = matrix[8 * r + j];
    const strumok_detail::BitProductWords products(column);
    std::memcpy(t.columnBits[j], products.words, sizeof products.words);
  }
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t lane = 0; lane < 2; ++lane) {
      const uint8_t* sbox = sboxes + 256 * (2 * v + lane);
      for (uint32_t half = 0; half < 2; ++half)
        for (uint32_t row = 0; row < 8; ++row)
          for (uint32_t l = 0; l < 16; ++l) {
            const uint32_t entry = 128 * half + 16 * row + l;
            const uint8_t next = row < 7 ? sbox[entry + 16] : 0;
            t.rows[8 * half + row][32 * v + 16 * lane + l] = sbox[entry] ^ next;
          }
      for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t j = ServedByte(v, lane, half);
        for (uint32_t k = 0; k < 8; ++k)
          for (uint32_t r = 0; r < 8; ++r)
            t.terms[k][32 * v + 16 * lane + 8 * half + r] = strumok_detail::ConstantProduct(uint8_t(1u << k), matrix[8 * r + j]);
      }
    }
}

// Every word of each S-box is read; the one holding the entry is kept by its
// mask, and the entry is shifted out of it (a shift by a register count,
// which takes the same time for every count).
uint64_t StrumokTransformPortable(const StrumokCtTables& t, uint64_t x) {
  uint64_t out = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint64_t a = (x >> (8 * k)) & 0xFF, b = (x >> (8 * k + 32)) & 0xFF;
    uint64_t wa = 0, wb = 0;
#pragma GCC unroll 32
    for (uint64_t i = 0; i < 32; ++i) {
      const uint64_t w = t.sboxWords[k][i];
      wa |= w & EqualMask(a >> 3, i);
      wb |= w & EqualMask(b >> 3, i);
    }
    const uint64_t sa = (wa >> (8 * (a & 7))) & 0xFF, sb = (wb >> (8 * (b & 7))) & 0xFF;
    out ^= SumOfBitProducts(t.columnBits[k], sa) ^ SumOfBitProducts(t.columnBits[k + 4], sb);
  }
  return out;
}

bool StrumokVectorInUse() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool inUse = CpuHas(CpuFeature::kAvx2);
  return inUse;
#else
  return false;
#endif
}

bool StrumokWideVectorInUse() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool inUse = CpuHas(CpuFeature::kAvx512Bw);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The shuffle that spreads x (in every 64-bit element) so that each byte
// holds the byte of x its position serves.
struct SpreadControl {
  uint8_t bytes[64];
  constexpr SpreadControl() : bytes() {
    for (uint32_t p = 0; p < 64; ++p) bytes[p] = uint8_t(ServedByte(p / 32, (p / 16) & 1, (p / 8) & 1));
  }
};
constexpr SpreadControl kSpread;

VY_STRUMOK_AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

}  // namespace

// A shuffle of row K of a half reads it where the half's index plus
// 16 * (7 - K) stays below 0x80, that is for the rows K at or above the
// index's own row; the sum of the differences from its row to the last is the
// entry. The other half's indices (top bit flipped) all read zero.
// N words go through together, each row loaded once for all of them.
template <size_t N>
VY_STRUMOK_AVX2 inline void TransformWords(const StrumokCtTables& t, const uint64_t (&x)[N], uint64_t (&y)[N]) {
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i zero = _mm256_setzero_si256();
  __m256i xs[N], acc[N];
  for (size_t n = 0; n < N; ++n) {
    xs[n] = _mm256_set1_epi64x(static_cast<long long>(x[n]));
    acc[n] = zero;
  }
#pragma GCC unroll 2
  for (uint32_t v = 0; v < 2; ++v) {
    const __m256i control = Load(kSpread.bytes + 32 * v);
    __m256i index[N][2], s[N];
    for (size_t n = 0; n < N; ++n) {
      index[n][0] = _mm256_shuffle_epi8(xs[n], control);
      index[n][1] = _mm256_xor_si256(index[n][0], top);
      s[n] = zero;
    }
#pragma GCC unroll 16
    for (uint32_t r = 0; r < 16; ++r) {
      const __m256i row = Load(t.rows[r] + 32 * v);
      const __m256i lift = _mm256_set1_epi8(static_cast<char>(16 * (7 - r % 8)));
      for (size_t n = 0; n < N; ++n)
        s[n] = _mm256_xor_si256(s[n], _mm256_shuffle_epi8(row, _mm256_adds_epu8(index[n][r / 8], lift)));
    }
    // Bit k of each S-box output moved to the top of its byte picks x^k * m.
#pragma GCC unroll 8
    for (uint32_t k = 0; k < 8; ++k) {
      const __m256i terms = Load(t.terms[k] + 32 * v);
      for (size_t n = 0; n < N; ++n)
        acc[n] = _mm256_xor_si256(acc[n], _mm256_blendv_epi8(zero, terms, _mm256_slli_epi16(s[n], int(7 - k))));
    }
  }
  for (size_t n = 0; n < N; ++n) {
    __m128i folded = _mm_xor_si128(_mm256_castsi256_si128(acc[n]), _mm256_extracti128_si256(acc[n], 1));
    folded = _mm_xor_si128(folded, _mm_unpackhi_epi64(folded, folded));
    y[n] = static_cast<uint64_t>(_mm_cvtsi128_si64(folded));
  }
}

// The same on one AVX-512 vector: its four lanes are the two AVX2 vectors,
// the sums of three shuffles are ternary XORs, and bit k of an S-box output
// selects x^k * m through a mask register.
// The two 256-bit halves xor-ed. Both halves are taken by the zero-masked
// extract: GCC 12 warns on the undefined filler of the cast and plain extract.
VY_STRUMOK_AVX512 inline __m256i FoldHalves(__m512i v) {
  return _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, v, 0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
}

template <size_t N>
VY_STRUMOK_AVX512 inline void TransformWordsWide(const StrumokCtTables& t, const uint64_t (&x)[N], uint64_t (&y)[N]) {
  const __m512i top = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i control = _mm512_loadu_si512(kSpread.bytes);
  __m512i index[N][2], s[N], acc[N];
  for (size_t n = 0; n < N; ++n) {
    index[n][0] = _mm512_shuffle_epi8(_mm512_set1_epi64(static_cast<long long>(x[n])), control);
    index[n][1] = _mm512_xor_si512(index[n][0], top);
    s[n] = _mm512_setzero_si512();
    acc[n] = _mm512_setzero_si512();
  }
#pragma GCC unroll 8
  for (uint32_t r = 0; r < 16; r += 2) {
    const __m512i row0 = _mm512_loadu_si512(t.rows[r]), row1 = _mm512_loadu_si512(t.rows[r + 1]);
    const __m512i lift0 = _mm512_set1_epi8(static_cast<char>(16 * (7 - r % 8)));
    const __m512i lift1 = _mm512_set1_epi8(static_cast<char>(16 * (7 - (r + 1) % 8)));
    for (size_t n = 0; n < N; ++n) {
      const __m512i a = _mm512_shuffle_epi8(row0, _mm512_adds_epu8(index[n][r / 8], lift0));
      const __m512i b = _mm512_shuffle_epi8(row1, _mm512_adds_epu8(index[n][r / 8], lift1));
      s[n] = _mm512_ternarylogic_epi64(s[n], a, b, 0x96);
    }
  }
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 8; ++k) {
    const __m512i terms = _mm512_loadu_si512(t.terms[k]);
    const __m512i bit = _mm512_set1_epi8(static_cast<char>(1u << k));
    for (size_t n = 0; n < N; ++n)
      acc[n] = _mm512_xor_si512(acc[n], _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(s[n], bit), terms));
  }
  for (size_t n = 0; n < N; ++n) {
    const __m256i half = FoldHalves(acc[n]);
    __m128i folded = _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    folded = _mm_xor_si128(folded, _mm_unpackhi_epi64(folded, folded));
    y[n] = static_cast<uint64_t>(_mm_cvtsi128_si64(folded));
  }
}

VY_STRUMOK_AVX512 void StrumokTransformWideVectorPair(const StrumokCtTables& t, uint64_t x0, uint64_t x1, uint64_t& y0,
                                                    uint64_t& y1) {
  const uint64_t in[2] = {x0, x1};
  uint64_t out[2];
  TransformWordsWide(t, in, out);
  y0 = out[0];
  y1 = out[1];
}

// The eight product words of alpha and of alpha^-1 in two vectors; lane k
// of each is kept where bit k of its byte is set.
VY_STRUMOK_AVX512 inline uint64_t FeedbackWide(uint64_t s0, uint64_t s11) {
  const __m512i bits = _mm512_set_epi64(128, 64, 32, 16, 8, 4, 2, 1);
  const __mmask8 up = _mm512_test_epi64_mask(_mm512_set1_epi64(static_cast<long long>(s0 >> 56)), bits);
  const __mmask8 down = _mm512_test_epi64_mask(_mm512_set1_epi64(static_cast<long long>(s11 & 0xFF)), bits);
  __m512i sum = _mm512_maskz_mov_epi64(up, _mm512_loadu_si512(strumok_detail::kAlphaWords.words));
  sum = _mm512_mask_xor_epi64(sum, down, sum, _mm512_loadu_si512(strumok_detail::kInverseAlphaWords.words));
  const __m256i half = FoldHalves(sum);
  __m128i folded = _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  folded = _mm_xor_si128(folded, _mm_unpackhi_epi64(folded, folded));
  return (s0 << 8) ^ (s11 >> 8) ^ static_cast<uint64_t>(_mm_cvtsi128_si64(folded));
}

VY_STRUMOK_AVX512 void StrumokFeedbackWidePair(uint64_t s0, uint64_t s11, uint64_t s0Next, uint64_t s11Next,
                                               uint64_t& f, uint64_t& fNext) {
  f = FeedbackWide(s0, s11);
  fNext = FeedbackWide(s0Next, s11Next);
}

VY_STRUMOK_AVX2 uint64_t StrumokTransformVector(const StrumokCtTables& t, uint64_t x) {
  const uint64_t in[1] = {x};
  uint64_t out[1];
  TransformWords(t, in, out);
  return out[0];
}

VY_STRUMOK_AVX2 void StrumokTransformVectorPair(const StrumokCtTables& t, uint64_t x0, uint64_t x1, uint64_t& y0,
                                                uint64_t& y1) {
  const uint64_t in[2] = {x0, x1};
  uint64_t out[2];
  TransformWords(t, in, out);
  y0 = out[0];
  y1 = out[1];
}

#else

uint64_t StrumokTransformVector(const StrumokCtTables& t, uint64_t x) { return StrumokTransformPortable(t, x); }
void StrumokTransformVectorPair(const StrumokCtTables& t, uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) {
  y0 = StrumokTransformPortable(t, x0);
  y1 = StrumokTransformPortable(t, x1);
}
void StrumokTransformWideVectorPair(const StrumokCtTables& t, uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) {
  StrumokTransformVectorPair(t, x0, x1, y0, y1);
}
void StrumokFeedbackWidePair(uint64_t s0, uint64_t s11, uint64_t s0Next, uint64_t s11Next, uint64_t& f,
                             uint64_t& fNext) {
  f = StrumokMulAlpha(s0) ^ StrumokDivAlpha(s11);
  fNext = StrumokMulAlpha(s0Next) ^ StrumokDivAlpha(s11Next);
}

#endif

}  // namespace cryptolib
