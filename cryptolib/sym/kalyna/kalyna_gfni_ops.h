// The AVX-512 VBMI / GFNI building blocks of Kalyna's one-register form,
// shared with Strumok's transform (one Kalyna column per 64-bit word): the
// four S-boxes held in sixteen registers and looked up with zero-masked
// two-register byte permutes, the 8x8 bit matrices of multiplication by a
// constant modulo 0x11D for GF2P8AFFINEQB, and the width-generic vector
// operations around them. x86-64 only; the functions carry their own target
// attribute, so includers need no special compiler flags, and run them only
// after KalynaGfniBlockAvailable().
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace cryptolib::kalyna_gfni {

#define VY_GFNI_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512vbmi,gfni"
#define VY_GFNI __attribute__((target(VY_GFNI_TARGET)))
#define VY_GFNI_INLINE __attribute__((target(VY_GFNI_TARGET), always_inline)) inline

// Product in GF(2^8) modulo x^8 + the low terms (Kalyna's field by default,
// x^8 + x^4 + x^3 + x^2 + 1), at compile time.
constexpr uint8_t GfTimes(uint8_t a, uint8_t b, uint8_t lowTerms = 0x1D) {
  uint8_t p = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & 1) p ^= a;
    a = uint8_t((a << 1) ^ ((a & 0x80) ? lowTerms : 0));
    b >>= 1;
  }
  return p;
}

// The GF2P8AFFINEQB bit matrix of a GF(2)-linear map of bytes given by the
// images of bits 0 to 7: byte 7 - i of the word is the row giving output
// bit i, whose bit j is bit i of the image of 2^j.
constexpr uint64_t LinearMatrix(const uint8_t (&images)[8]) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) {
    uint8_t row = 0;
    for (int j = 0; j < 8; ++j)
      if ((images[j] >> i) & 1) row = uint8_t(row | (1u << j));
    m |= uint64_t(row) << (8 * (7 - i));
  }
  return m;
}

// The bit matrix of x -> c * x.
constexpr uint64_t TimesMatrix(uint8_t c) {
  uint8_t images[8] = {};
  for (int j = 0; j < 8; ++j) images[j] = GfTimes(uint8_t(1u << j), c);
  return LinearMatrix(images);
}

// The bytes of the rows S-box k serves (row mod 4 == k), within the block.
template <uint32_t Nb>
constexpr __mmask64 RowMask(int k) {
  const uint64_t inBlock = Nb == 8 ? ~0ull : (1ull << (8 * Nb)) - 1;
  return __mmask64((0x1111111111111111ull << k) & inBlock);
}

// The four S-boxes of one direction in registers, loaded once per call, each
// as four 64-byte quarters: entries 0..127 in the first two (the low half),
// 128..255 in the last two.
struct TSBoxRegisters {
  __m512i quarter[4][4];
};

VY_GFNI_INLINE TSBoxRegisters LoadSBoxes(const uint8_t (&boxes)[4][256]) {
  TSBoxRegisters r;
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k)
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) r.quarter[k][q] = _mm512_loadu_si512(boxes[k] + 64 * q);
  return r;
}

// The block's register: 128, 256 or 512 bits. Only the S-box permutes need
// all 512 (each looks up 128 entries in a pair of registers); the rest runs
// at the block's width, which costs half where a 512-bit operation takes
// two 256-bit pipes. Here and below the masked forms with every element
// kept stand for the plain intrinsics that GCC 12 builds on an undefined
// register, tripping -Wmaybe-uninitialized.
template <uint32_t Nb>
struct TBlockWidth;
template <>
struct TBlockWidth<2> {
  using V = __m128i;
};
template <>
struct TBlockWidth<4> {
  using V = __m256i;
};
template <>
struct TBlockWidth<8> {
  using V = __m512i;
};
template <uint32_t Nb>
using Block = typename TBlockWidth<Nb>::V;

template <class V>
constexpr bool kIs128 = sizeof(V) == 16;
template <class V>
constexpr bool kIs256 = sizeof(V) == 32;

template <class V>
VY_GFNI_INLINE V LoadBlock(const void* p) {
  if constexpr (kIs128<V>) return _mm_loadu_si128(static_cast<const __m128i*>(p));
  else if constexpr (kIs256<V>) return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  else return _mm512_loadu_si512(p);
}

template <class V>
VY_GFNI_INLINE void StoreBlock(void* p, V x) {
  if constexpr (kIs128<V>) _mm_storeu_si128(static_cast<__m128i*>(p), x);
  else if constexpr (kIs256<V>) _mm256_storeu_si256(static_cast<__m256i*>(p), x);
  else _mm512_storeu_si512(p, x);
}

VY_GFNI_INLINE __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
VY_GFNI_INLINE __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
VY_GFNI_INLINE __m512i Xor(__m512i a, __m512i b) { return _mm512_xor_si512(a, b); }
VY_GFNI_INLINE __m128i Add(__m128i a, __m128i b) { return _mm_add_epi64(a, b); }
VY_GFNI_INLINE __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
VY_GFNI_INLINE __m512i Add(__m512i a, __m512i b) { return _mm512_add_epi64(a, b); }
VY_GFNI_INLINE __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi64(a, b); }
VY_GFNI_INLINE __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi64(a, b); }
VY_GFNI_INLINE __m512i Sub(__m512i a, __m512i b) { return _mm512_sub_epi64(a, b); }
VY_GFNI_INLINE __m128i Xor3(__m128i a, __m128i b, __m128i c) { return _mm_ternarylogic_epi64(a, b, c, 0x96); }
VY_GFNI_INLINE __m256i Xor3(__m256i a, __m256i b, __m256i c) { return _mm256_ternarylogic_epi64(a, b, c, 0x96); }
VY_GFNI_INLINE __m512i Xor3(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi64(a, b, c, 0x96); }
template <class V>
VY_GFNI_INLINE V Or4(V a, V b, V c, V d) {
  if constexpr (kIs128<V>) return _mm_or_si128(_mm_ternarylogic_epi64(a, b, c, 0xFE), d);
  else if constexpr (kIs256<V>) return _mm256_or_si256(_mm256_ternarylogic_epi64(a, b, c, 0xFE), d);
  else return _mm512_or_si512(_mm512_ternarylogic_epi64(a, b, c, 0xFE), d);
}

// A 64-bit word in every 64-bit element.
template <class V>
VY_GFNI_INLINE V Broadcast(uint64_t w) {
  if constexpr (kIs128<V>) return _mm_set1_epi64x(static_cast<long long>(w));
  else if constexpr (kIs256<V>) return _mm256_set1_epi64x(static_cast<long long>(w));
  else return _mm512_set1_epi64(static_cast<long long>(w));
}

// Every byte through a run-time 8x8 bit matrix, one in each 64-bit element.
template <class V>
VY_GFNI_INLINE V MapBytesBy(V x, V matrix) {
  if constexpr (kIs128<V>) return _mm_gf2p8affine_epi64_epi8(x, matrix, 0);
  else if constexpr (kIs256<V>) return _mm256_gf2p8affine_epi64_epi8(x, matrix, 0);
  else return _mm512_gf2p8affine_epi64_epi8(x, matrix, 0);
}

// Byte products in the AES field.
template <class V>
VY_GFNI_INLINE V TimesInAesField(V x, V factors) {
  if constexpr (kIs128<V>) return _mm_gf2p8mul_epi8(x, factors);
  else if constexpr (kIs256<V>) return _mm256_gf2p8mul_epi8(x, factors);
  else return _mm512_gf2p8mul_epi8(x, factors);
}

// Term d of a column mixing by KalynaGfniParams (kalyna_gfni_params.h):
// byte r of the rotated column times its factor, by the term's bit matrix
// (circulant matrix) or its byte factors in the AES field (any other).
template <bool Circulant, class V>
VY_GFNI_INLINE V MixTerm(V rotated, V term) {
  if constexpr (Circulant) return MapBytesBy(rotated, term);
  else return TimesInAesField(rotated, term);
}

// Byte p of `high` where byte p of x has bit 7 set, of `low` elsewhere.
template <class V>
VY_GFNI_INLINE V PickByTopBit(V x, V low, V high) {
  if constexpr (kIs128<V>) return _mm_mask_blend_epi8(_mm_movepi8_mask(x), low, high);
  else if constexpr (kIs256<V>) return _mm256_mask_blend_epi8(_mm256_movepi8_mask(x), low, high);
  else return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// Each 64-bit column rotated right by `bits`.
template <int bits, class V>
VY_GFNI_INLINE V RotateColumns(V x) {
  if constexpr (kIs128<V>) return _mm_maskz_ror_epi64(0xFF, x, bits);
  else if constexpr (kIs256<V>) return _mm256_maskz_ror_epi64(0xFF, x, bits);
  else return _mm512_maskz_ror_epi64(0xFF, x, bits);
}

// Every byte through the same 8x8 bit matrix.
template <uint64_t Matrix, class V>
VY_GFNI_INLINE V MapBytes(V x) {
  if constexpr (kIs128<V>) return _mm_gf2p8affine_epi64_epi8(x, _mm_set1_epi64x(int64_t(Matrix)), 0);
  else if constexpr (kIs256<V>) return _mm256_gf2p8affine_epi64_epi8(x, _mm256_set1_epi64x(int64_t(Matrix)), 0);
  else return _mm512_gf2p8affine_epi64_epi8(x, _mm512_set1_epi64(int64_t(Matrix)), 0);
}

// The row shift: byte p of the result is byte index[p] of x.
template <class V>
VY_GFNI_INLINE V Shift(V x, const uint8_t* index) {
  if constexpr (kIs128<V>) return _mm_maskz_permutexvar_epi8(0xFFFF, LoadBlock<V>(index), x);
  else if constexpr (kIs256<V>) return _mm256_maskz_permutexvar_epi8(~__mmask32(0), LoadBlock<V>(index), x);
  else return _mm512_maskz_permutexvar_epi8(~__mmask64(0), LoadBlock<V>(index), x);
}

// The block in the low bytes of a 512-bit register and back. The bytes above
// are left as they come: the row masks leave them out of the lookups. (GCC
// 12's cast down goes through an extract from an undefined register, hence
// the vector shuffle, which costs no instruction.)
template <class V>
VY_GFNI_INLINE __m512i Widen(V x) {
  if constexpr (kIs128<V>) return _mm512_castsi128_si512(x);
  else if constexpr (kIs256<V>) return _mm512_castsi256_si512(x);
  else return x;
}

template <class V>
VY_GFNI_INLINE V Narrow(__m512i x) {
  using W = long long __attribute__((vector_size(64)));
  if constexpr (kIs128<V>) return V(__builtin_shufflevector(W(x), W(x), 0, 1));
  else if constexpr (kIs256<V>) return V(__builtin_shufflevector(W(x), W(x), 0, 1, 2, 3));
  else return x;
}

// For each S-box k, its low and its high half looked up in the bytes of its
// rows (zero elsewhere).
template <uint32_t Nb>
VY_GFNI_INLINE void LookUpRowHalves(Block<Nb> block, const TSBoxRegisters& t, Block<Nb> (&low)[4],
                                    Block<Nb> (&high)[4]) {
  using V = Block<Nb>;
  const __m512i x = Widen(block);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    low[k] = Narrow<V>(_mm512_maskz_permutex2var_epi8(RowMask<Nb>(k), t.quarter[k][0], x, t.quarter[k][1]));
    high[k] = Narrow<V>(_mm512_maskz_permutex2var_epi8(RowMask<Nb>(k), t.quarter[k][2], x, t.quarter[k][3]));
  }
}

// Every byte of the block through the S-box of its row: bit 7 of each byte
// picks the half.
template <uint32_t Nb>
VY_GFNI_INLINE Block<Nb> Substitute(Block<Nb> block, const TSBoxRegisters& t) {
  Block<Nb> low[4], high[4];
  LookUpRowHalves<Nb>(block, t, low, high);
  return PickByTopBit(block, Or4(low[0], low[1], low[2], low[3]), Or4(high[0], high[1], high[2], high[3]));
}

}  // namespace cryptolib::kalyna_gfni

#endif
