#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/kalyna/kalyna_mds_row.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_KALYNA_GFNI_BLOCK 1
#endif

namespace cryptolib {
#ifdef VY_KALYNA_GFNI_BLOCK
namespace {

#define VY_GFNI_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512vbmi,gfni"
#define VY_GFNI __attribute__((target(VY_GFNI_TARGET)))
#define VY_GFNI_INLINE __attribute__((target(VY_GFNI_TARGET), always_inline)) inline

// Product in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, at compile time.
constexpr uint8_t Times(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & 1) p ^= a;
    a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
    b >>= 1;
  }
  return p;
}

// The bit matrix of x -> c * x for GF2P8AFFINEQB: byte 7 - i of the word is
// the row giving output bit i, whose bit j is bit i of c * 2^j.
constexpr uint64_t TimesMatrix(uint8_t c) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) {
    uint8_t row = 0;
    for (int j = 0; j < 8; ++j)
      if ((Times(uint8_t(1u << j), c) >> i) & 1) row = uint8_t(row | (1u << j));
    m |= uint64_t(row) << (8 * (7 - i));
  }
  return m;
}

// The byte permute indexes of the row shift alone and of the row shift
// followed by each rotation of the column mixing (row r + d of a column to
// row r): one permute per term of the mixing does both, so that the shift
// adds no step to the chain of a round. Row r moves by r * Nb / 8 columns,
// forward or back. Bytes past the block repeat it.
template <uint32_t Nb>
struct TShiftIndex {
  alignas(64) uint8_t forward[64];
  alignas(64) uint8_t backward[64];
  alignas(64) uint8_t forwardUp[8][64];
  alignas(64) uint8_t backwardUp[8][64];
  constexpr TShiftIndex() : forward(), backward(), forwardUp(), backwardUp() {
    for (uint32_t p = 0; p < 64; ++p) {
      const uint32_t column = (p / 8) % Nb, row = p % 8, shift = row * Nb / 8;
      forward[p] = uint8_t(8 * ((column + Nb - shift) % Nb) + row);
      backward[p] = uint8_t(8 * ((column + shift) % Nb) + row);
    }
    for (uint32_t d = 0; d < 8; ++d)
      for (uint32_t p = 0; p < 64; ++p) {
        const uint32_t from = 8 * (p / 8) + (p % 8 + d) % 8;
        forwardUp[d][p] = forward[from];
        backwardUp[d][p] = backward[from];
      }
  }
};
template <uint32_t Nb>
constexpr TShiftIndex<Nb> kShiftIndex{};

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

// Every byte of the block through the S-box of its row: for each S-box the
// low and the high half are looked up in the bytes of its rows (zero
// elsewhere), and bit 7 of each byte picks the half.
template <uint32_t Nb>
VY_GFNI_INLINE Block<Nb> Substitute(Block<Nb> block, const TSBoxRegisters& t) {
  using V = Block<Nb>;
  const __m512i x = Widen(block);
  V low[4], high[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    low[k] = Narrow<V>(_mm512_maskz_permutex2var_epi8(RowMask<Nb>(k), t.quarter[k][0], x, t.quarter[k][1]));
    high[k] = Narrow<V>(_mm512_maskz_permutex2var_epi8(RowMask<Nb>(k), t.quarter[k][2], x, t.quarter[k][3]));
  }
  return PickByTopBit(block, Or4(low[0], low[1], low[2], low[3]), Or4(high[0], high[1], high[2], high[3]));
}

// Term d of the mixing: row r + d of each column (in up) times M[d].
template <uint64_t M, int D, class V>
VY_GFNI_INLINE V Times(V up) {
  constexpr uint8_t c = uint8_t(M >> (8 * D));
  if constexpr (c == 1) return up;
  else return MapBytes<TimesMatrix(c)>(up);
}

// Column mixing by the circulant matrix with first row M (byte d is the
// element of column d), plus `plus`: row r of a column becomes the sum of
// M[d] * row r + d, up[d] holding row r + d at row r. The eight terms are
// independent and summed with `plus` in a two-level tree.
template <uint64_t M, class V>
VY_GFNI_INLINE V SumTerms(const V (&up)[8], V plus) {
  const V a = Xor3(Times<M, 0>(up[0]), Times<M, 1>(up[1]), Times<M, 2>(up[2]));
  const V b = Xor3(Times<M, 3>(up[3]), Times<M, 4>(up[4]), Times<M, 5>(up[5]));
  return Xor3(a, b, Xor3(Times<M, 6>(up[6]), Times<M, 7>(up[7]), plus));
}

// The mixing alone, the rows reached by rotating the columns.
template <uint64_t M, class V>
VY_GFNI_INLINE V Mix(V x, V plus) {
  const V up[8] = {x,
                   RotateColumns<8>(x),
                   RotateColumns<16>(x),
                   RotateColumns<24>(x),
                   RotateColumns<32>(x),
                   RotateColumns<40>(x),
                   RotateColumns<48>(x),
                   RotateColumns<56>(x)};
  return SumTerms<M>(up, plus);
}

// The row shift, then the mixing: each term's rows reached by one permute.
template <uint64_t M, class V>
VY_GFNI_INLINE V ShiftMix(V x, const uint8_t (&index)[8][64], V plus) {
  V up[8];
#pragma GCC unroll 8
  for (int d = 0; d < 8; ++d) up[d] = Shift(x, index[d]);
  return SumTerms<M>(up, plus);
}

template <class V>
VY_GFNI_INLINE V Zero() {
  if constexpr (kIs128<V>) return _mm_setzero_si128();
  else if constexpr (kIs256<V>) return _mm256_setzero_si256();
  else return _mm512_setzero_si512();
}

// The substitution and the row shift commute (the shift keeps each byte in
// its row, so under its S-box); the shift is taken into the mixing's
// permutes. Decryption's shift back ends its round, and goes into the
// next round's mixing the same way.
template <uint32_t Nb>
VY_GFNI void Encrypt(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  using V = Block<Nb>;
  const TSBoxRegisters t = LoadSBoxes(kKalynaSBoxes);
  const auto& up = kShiftIndex<Nb>.forwardUp;
  V s = Add(LoadBlock<V>(in), LoadBlock<V>(roundKeys));
  for (uint32_t i = 1; i < rounds; ++i)
    s = ShiftMix<kKalynaMdsRow>(Substitute<Nb>(s, t), up, LoadBlock<V>(roundKeys + Nb * i));
  s = Add(ShiftMix<kKalynaMdsRow>(Substitute<Nb>(s, t), up, Zero<V>()), LoadBlock<V>(roundKeys + Nb * rounds));
  StoreBlock(out, s);
}

template <uint32_t Nb>
VY_GFNI void Decrypt(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  using V = Block<Nb>;
  const TSBoxRegisters t = LoadSBoxes(kKalynaInverseSBoxes);
  const auto& up = kShiftIndex<Nb>.backwardUp;
  V s = Mix<kKalynaInverseMdsRow>(Sub(LoadBlock<V>(in), LoadBlock<V>(roundKeys + Nb * rounds)), Zero<V>());
  for (uint32_t i = rounds - 1; i >= 1; --i)
    s = ShiftMix<kKalynaInverseMdsRow>(Substitute<Nb>(s, t), up, LoadBlock<V>(roundKeys + Nb * i));
  s = Shift(Substitute<Nb>(s, t), kShiftIndex<Nb>.backward);
  StoreBlock(out, Sub(s, LoadBlock<V>(roundKeys)));
}

// The states do not depend on one another, so their rounds overlap.
template <uint32_t Nb>
VY_GFNI void Rounds(uint64_t* states, uint32_t count) {
  using V = Block<Nb>;
  const TSBoxRegisters t = LoadSBoxes(kKalynaSBoxes);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t* state = states + Nb * i;
    const V substituted = Substitute<Nb>(LoadBlock<V>(state), t);
    StoreBlock(state, ShiftMix<kKalynaMdsRow>(substituted, kShiftIndex<Nb>.forwardUp, Zero<V>()));
  }
}

template <uint32_t Nb>
VY_GFNI void InverseMixes(uint64_t* keys, uint32_t count) {
  using V = Block<Nb>;
  for (uint32_t i = 0; i < count; ++i)
    StoreBlock(keys + Nb * i, Mix<kKalynaInverseMdsRow>(LoadBlock<V>(keys + Nb * i), Zero<V>()));
}

}  // namespace

bool KalynaGfniBlockAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx512Bw) && CpuHas(CpuFeature::kAvx512Vl) &&
                                CpuHas(CpuFeature::kAvx512Vbmi) && CpuHas(CpuFeature::kGfni);
  return available;
}

template <uint32_t Nb>
void KalynaEncryptGfniBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  Encrypt<Nb>(roundKeys, rounds, out, in);
}

template <uint32_t Nb>
void KalynaDecryptGfniBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  Decrypt<Nb>(roundKeys, rounds, out, in);
}

template <uint32_t Nb>
void KalynaRoundGfniBlocks(uint64_t* states, uint32_t count) {
  Rounds<Nb>(states, count);
}

template <uint32_t Nb>
void KalynaInverseMixGfniBlocks(uint64_t* keys, uint32_t count) {
  InverseMixes<Nb>(keys, count);
}
#else
// Elsewhere the callers keep their other paths, and these are never reached.
bool KalynaGfniBlockAvailable() { return false; }
template <uint32_t Nb>
void KalynaEncryptGfniBlock(const uint64_t*, uint32_t, uint8_t*, const uint8_t*) {}
template <uint32_t Nb>
void KalynaDecryptGfniBlock(const uint64_t*, uint32_t, uint8_t*, const uint8_t*) {}
template <uint32_t Nb>
void KalynaRoundGfniBlocks(uint64_t*, uint32_t) {}
template <uint32_t Nb>
void KalynaInverseMixGfniBlocks(uint64_t*, uint32_t) {}
#endif

#define VY_KALYNA_GFNI_INSTANCES(Nb)                                                              \
  template void KalynaEncryptGfniBlock<Nb>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*); \
  template void KalynaDecryptGfniBlock<Nb>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*); \
  template void KalynaRoundGfniBlocks<Nb>(uint64_t*, uint32_t);                                   \
  template void KalynaInverseMixGfniBlocks<Nb>(uint64_t*, uint32_t);
VY_KALYNA_GFNI_INSTANCES(2)
VY_KALYNA_GFNI_INSTANCES(4)
VY_KALYNA_GFNI_INSTANCES(8)
#undef VY_KALYNA_GFNI_INSTANCES

}  // namespace cryptolib
