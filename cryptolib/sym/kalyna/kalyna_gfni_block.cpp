#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/kalyna/kalyna_gfni_ops.h"
#include "cryptolib/sym/kalyna/kalyna_mds_row.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_KALYNA_GFNI_BLOCK 1
#endif


namespace cryptolib {
#ifdef VY_KALYNA_GFNI_BLOCK
namespace {

using namespace kalyna_gfni;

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

VY_GFNI_INLINE __m128i Or3(__m128i a, __m128i b, __m128i c) { return _mm_ternarylogic_epi64(a, b, c, 0xFE); }

// Substitute (kalyna_gfni_ops.h) with its halves merged so that the last
// permute's result feeds one operation, for a lone block, whose round is one
// chain of latencies: while the last permute runs, the low halves of the
// four S-boxes and the high halves of the first three are summed; then a
// byte-masked add puts the last high half into the sum of the high halves
// in the bytes with bit 7 set, the sum of the low halves staying in the
// others (the addends are zero outside their own rows, so the add is their
// OR). The mask selects bytes inside a register operation: no address or
// branch depends on the block.
template <uint32_t Nb>
VY_GFNI_INLINE Block<Nb> SubstituteMerged(Block<Nb> block, const TSBoxRegisters& t) {
  using V = Block<Nb>;
  V low[4], high[4];
  LookUpRowHalves<Nb>(block, t, low, high);
  const V lows = Or4(low[0], low[1], low[2], low[3]);
  if constexpr (Nb == 2) {
    return _mm_mask_add_epi8(lows, _mm_movepi8_mask(block), Or3(high[0], high[1], high[2]), high[3]);
  } else if constexpr (Nb == 4) {
    const __m256i highs = _mm256_ternarylogic_epi64(high[0], high[1], high[2], 0xFE);
    return _mm256_mask_add_epi8(lows, _mm256_movepi8_mask(block), highs, high[3]);
  } else {
    const __m512i highs = _mm512_ternarylogic_epi64(high[0], high[1], high[2], 0xFE);
    return _mm512_mask_add_epi8(lows, _mm512_movepi8_mask(block), highs, high[3]);
  }
}

// With two columns the row shift (the same both ways) exchanges the upper
// halves of the columns, rows 4 to 7: dwords in the order 0, 3, 2, 1.
VY_GFNI_INLINE __m128i ShiftPair(__m128i x) { return _mm_shuffle_epi32(x, 0x6C); }

// ShiftMix by the forward matrix for two columns. The byte permutes of the
// five product terms go out first, so that their products start early; of
// the three terms with factor 1 (d = 0, 1, 3), d = 0 is the dword shuffle
// and d = 3 its rotation, which keeps them off the permutes' queue.
VY_GFNI_INLINE __m128i ForwardShiftMixPair(__m128i x, __m128i plus) {
  constexpr uint64_t M = kKalynaMdsRow;
  static_assert(uint8_t(M) == 1 && uint8_t(M >> 8) == 1 && uint8_t(M >> 24) == 1, "terms 0, 1 and 3 have factor 1");
  const auto& up = kShiftIndex<2>.forwardUp;
  const __m128i t2 = Times<M, 2>(Shift(x, up[2])), t4 = Times<M, 4>(Shift(x, up[4]));
  const __m128i t5 = Times<M, 5>(Shift(x, up[5])), t6 = Times<M, 6>(Shift(x, up[6]));
  const __m128i t7 = Times<M, 7>(Shift(x, up[7]));
  const __m128i t0 = ShiftPair(x), t1 = Shift(x, up[1]), t3 = RotateColumns<24>(t0);
  return Xor3(Xor3(t2, t4, t0), Xor3(t5, t6, t1), Xor3(t7, t3, plus));
}

// The forward row shift and mixing at the block's width, in the
// two-column form for Kalyna-128.
template <uint32_t Nb>
VY_GFNI_INLINE Block<Nb> ForwardShiftMix(Block<Nb> x, Block<Nb> plus) {
  if constexpr (Nb == 2) return ForwardShiftMixPair(x, plus);
  else return ShiftMix<kKalynaMdsRow>(x, kShiftIndex<Nb>.forwardUp, plus);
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
  V s = Add(LoadBlock<V>(in), LoadBlock<V>(roundKeys));
  for (uint32_t i = 1; i < rounds; ++i)
    s = ForwardShiftMix<Nb>(SubstituteMerged<Nb>(s, t), LoadBlock<V>(roundKeys + Nb * i));
  s = Add(ForwardShiftMix<Nb>(SubstituteMerged<Nb>(s, t), Zero<V>()), LoadBlock<V>(roundKeys + Nb * rounds));
  StoreBlock(out, s);
}

template <uint32_t Nb>
VY_GFNI void Decrypt(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  using V = Block<Nb>;
  const TSBoxRegisters t = LoadSBoxes(kKalynaInverseSBoxes);
  const auto& up = kShiftIndex<Nb>.backwardUp;
  V s = Mix<kKalynaInverseMdsRow>(Sub(LoadBlock<V>(in), LoadBlock<V>(roundKeys + Nb * rounds)), Zero<V>());
  for (uint32_t i = rounds - 1; i >= 1; --i)
    s = ShiftMix<kKalynaInverseMdsRow>(SubstituteMerged<Nb>(s, t), up, LoadBlock<V>(roundKeys + Nb * i));
  s = Shift(SubstituteMerged<Nb>(s, t), kShiftIndex<Nb>.backward);
  StoreBlock(out, Sub(s, LoadBlock<V>(roundKeys)));
}

// The states do not depend on one another, so their rounds overlap.
template <uint32_t Nb>
VY_GFNI void Rounds(uint64_t* states, uint32_t count) {
  using V = Block<Nb>;
  const TSBoxRegisters t = LoadSBoxes(kKalynaSBoxes);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t* state = states + Nb * i;
    StoreBlock(state, ForwardShiftMix<Nb>(SubstituteMerged<Nb>(LoadBlock<V>(state), t), Zero<V>()));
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
