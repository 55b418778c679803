#include "cryptolib/hash/dstu7564_gfni.h"

#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"

#if defined(__x86_64__)
#include "cryptolib/sym/kalyna/kalyna_gfni_ops.h"
#endif

namespace cryptolib {

bool KupynaGfniAvailable() { return KalynaGfniBlockAvailable(); }

#if defined(__x86_64__)
namespace {

using namespace kalyna_gfni;

// Byte permute indexes of the row shift followed by each rotation of the
// column mixing: byte r of column j in term d is row q = r + d (mod 8) of
// column j after the shift, which took it from column j - shift(q). Row q
// moves by q columns, row 7 of the 16-column state by 11. Over two
// registers an index of 64 or more reads the second.
template <uint32_t Columns>
struct TKupynaShiftIndex {
  static constexpr uint32_t kRegisters = Columns / 8;
  alignas(64) uint8_t up[kRegisters][8][64];
  constexpr TKupynaShiftIndex() : up() {
    for (uint32_t h = 0; h < kRegisters; ++h)
      for (uint32_t d = 0; d < 8; ++d)
        for (uint32_t p = 0; p < 64; ++p) {
          const uint32_t j = 8 * h + p / 8, q = (p % 8 + d) % 8;
          const uint32_t shift = q == 7 && Columns == 16 ? 11 : q;
          up[h][d][p] = uint8_t(8 * ((j + Columns - shift) % Columns) + q);
        }
  }
};
template <uint32_t Columns>
constexpr TKupynaShiftIndex<Columns> kKupynaShiftIndex{};

struct TKupynaRegisters {
  TSBoxRegisters boxes;
  __m512i terms[8];
  __m512i fromAesField;
};

// One round after its constant: substitution, row shift, column mixing.
template <uint32_t Columns, bool Circulant>
VY_GFNI_INLINE void Round(__m512i (&s)[Columns / 8], const TKupynaRegisters& g) {
  constexpr uint32_t kRegisters = Columns / 8;
  __m512i substituted[kRegisters];
#pragma GCC unroll 2
  for (uint32_t h = 0; h < kRegisters; ++h) substituted[h] = Substitute<8>(s[h], g.boxes);
#pragma GCC unroll 2
  for (uint32_t h = 0; h < kRegisters; ++h) {
    __m512i term[8];
#pragma GCC unroll 8
    for (uint32_t d = 0; d < 8; ++d) {
      const __m512i index = LoadBlock<__m512i>(kKupynaShiftIndex<Columns>.up[h][d]);
      const __m512i rows = kRegisters == 1
                               ? _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, substituted[0])
                               : _mm512_permutex2var_epi8(substituted[0], index, substituted[kRegisters - 1]);
      term[d] = MixTerm<Circulant>(rows, g.terms[d]);
    }
    __m512i y = Xor3(Xor3(term[0], term[1], term[2]), Xor3(term[3], term[4], term[5]), Xor(term[6], term[7]));
    if constexpr (!Circulant) y = MapBytesBy(y, g.fromAesField);
    s[h] = y;
  }
}

// The column numbers of register h as the round constants hold them: 16 j
// in the low byte of column j's word, or 16 (Columns - 1 - j) (reversed).
// Round v's constant of column j is, for the XOR permutation, (16 j) ^ v
// in row 0; for the additive one 0x00F0F0F0F0F0F0F3 with
// (16 (Columns - 1 - j)) ^ v in row 7, added modulo 2^64.
template <uint32_t Columns>
VY_GFNI_INLINE __m512i ColumnNumbers(uint32_t h, bool reversed) {
  alignas(64) uint64_t n[8];
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t j = 8 * h + i;
    n[i] = uint64_t(((reversed ? Columns - 1 - j : j) << 4) & 0xFF);
  }
  return LoadBlock<__m512i>(n);
}

template <uint32_t Columns, uint32_t Rounds, bool Circulant>
VY_GFNI void Permute(const KalynaGfniParams& p, uint64_t* xorState, uint64_t* addState) {
  constexpr uint32_t kRegisters = Columns / 8;
  TKupynaRegisters g;
  g.boxes = LoadSBoxes(p.sboxes);
#pragma GCC unroll 8
  for (int d = 0; d < 8; ++d) g.terms[d] = Broadcast<__m512i>(p.terms[d]);
  g.fromAesField = Broadcast<__m512i>(p.fromAesField);
  // The shifts below are the masked forms with every element kept, and a
  // starts zeroed even when addState is null: GCC 12 builds the plain
  // intrinsics on an undefined register, and warns of both.
  __m512i x[kRegisters], a[kRegisters] = {}, xorBase[kRegisters], addBase[kRegisters];
  for (uint32_t h = 0; h < kRegisters; ++h) {
    x[h] = LoadBlock<__m512i>(xorState + 8 * h);
    xorBase[h] = ColumnNumbers<Columns>(h, false);
    addBase[h] = _mm512_maskz_slli_epi64(0xFF, ColumnNumbers<Columns>(h, true), 56);
    if (addState != nullptr) a[h] = LoadBlock<__m512i>(addState + 8 * h);
  }
  const __m512i addConstant = Broadcast<__m512i>(0x00F0F0F0F0F0F0F3ULL);
  for (uint32_t v = 0; v < Rounds; ++v) {
    const __m512i round = Broadcast<__m512i>(v);
    for (uint32_t h = 0; h < kRegisters; ++h) x[h] = Xor3(x[h], xorBase[h], round);
    Round<Columns, Circulant>(x, g);
    // The additive permutation beside it: the two chains do not wait for
    // each other.
    if (addState != nullptr) {
      const __m512i roundHigh = _mm512_maskz_slli_epi64(0xFF, round, 56);
      for (uint32_t h = 0; h < kRegisters; ++h) a[h] = Add(a[h], Xor3(addBase[h], roundHigh, addConstant));
      Round<Columns, Circulant>(a, g);
    }
  }
  for (uint32_t h = 0; h < kRegisters; ++h) {
    StoreBlock(xorState + 8 * h, x[h]);
    if (addState != nullptr) StoreBlock(addState + 8 * h, a[h]);
  }
}

}  // namespace

template <uint32_t Columns, uint32_t Rounds>
void KupynaPermuteGfni(const KalynaGfniParams& params, uint64_t* xorState, uint64_t* addState) {
  if (params.circulant) Permute<Columns, Rounds, true>(params, xorState, addState);
  else Permute<Columns, Rounds, false>(params, xorState, addState);
}
#else
// Elsewhere the callers keep the round tables, and this is never reached.
template <uint32_t Columns, uint32_t Rounds>
void KupynaPermuteGfni(const KalynaGfniParams&, uint64_t*, uint64_t*) {}
#endif

template void KupynaPermuteGfni<8, 10>(const KalynaGfniParams&, uint64_t*, uint64_t*);
template void KupynaPermuteGfni<16, 14>(const KalynaGfniParams&, uint64_t*, uint64_t*);

}  // namespace cryptolib
