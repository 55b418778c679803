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
