#include "cryptolib/sym/kalyna/kalyna_one_block.h"

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/kalyna/kalyna_mds_row.h"
#include "cryptolib/sym/kalyna/kalyna_shuffle_sbox.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VY_KALYNA_ONE_BLOCK 1
#endif

namespace cryptolib {
#ifdef VY_KALYNA_ONE_BLOCK
namespace {

#define VY_AVX2 __attribute__((target("avx2")))
#define VY_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// A block is Nb / 2 halves of two columns, each in a 128-bit register. Two
// 256-bit registers hold a half four times: S-boxes 0 and 1 run in the
// halves of the first, 2 and 3 in those of the second. Half h of register g
// of every table holds S-box 2g + h's shuffle table (kalyna_shuffle_sbox.h).
// pick[to][from][g] keeps, in half h of register g, the bytes of the rows
// S-box 2g + h serves that the row shift brings from block half `from` to
// block half `to`, each in its new place, and zeroes the rest.
template <uint32_t Nb>
struct TOneBlockTables {
  static constexpr uint32_t kHalves = Nb / 2;
  alignas(32) uint8_t low[8][2][32];
  alignas(32) uint8_t high[8][2][32];
  alignas(32) uint8_t pick[kHalves][kHalves][2][32];
};

template <uint32_t Nb>
struct TOneBlockSBoxes {
  TOneBlockTables<Nb> forward;  // forward S-boxes and row shifts
  TOneBlockTables<Nb> inverse;  // inverse S-boxes, rows shifted back
};

// Row r of Kalyna moves by r * Nb / 8 columns.
template <uint32_t Nb>
void FillOneBlockTables(const uint8_t (&sboxes)[4][256], bool backward, TOneBlockTables<Nb>& t) {
  for (int box = 0; box < 4; ++box)
    for (int p = 0; p < 16; ++p) {
      const int g = box / 2, at = 16 * (box % 2) + p;
      for (int i = 0; i < 8; ++i) {
        t.low[i][g][at] = ShuffleSBoxEntry(sboxes[box], false, i, p);
        t.high[i][g][at] = ShuffleSBoxEntry(sboxes[box], true, i, p);
      }
      const uint32_t row = p % 8;
      const uint32_t shift = row * Nb / 8;
      for (uint32_t to = 0; to < Nb / 2; ++to) {
        const uint32_t column = 2 * to + p / 8;
        const uint32_t source = backward ? (column + shift) % Nb : (column + Nb - shift) % Nb;
        for (uint32_t from = 0; from < Nb / 2; ++from)
          t.pick[to][from][g][at] =
              row % 4 == uint32_t(box) && source / 2 == from ? uint8_t(8 * (source % 2) + row) : 0x80;
      }
    }
}

template <uint32_t Nb>
const TOneBlockSBoxes<Nb>& OneBlockSBoxes() {
  static const TOneBlockSBoxes<Nb> boxes = [] {
    TOneBlockSBoxes<Nb> b;
    FillOneBlockTables<Nb>(kKalynaSBoxes, false, b.forward);
    FillOneBlockTables<Nb>(kKalynaInverseSBoxes, true, b.inverse);
    return b;
  }();
  return boxes;
}

VY_AVX2_INLINE __m256i Load(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

// All sixteen bytes of x through the four S-boxes: S-box 2g + h in half h of y[g].
template <uint32_t Nb>
VY_AVX2_INLINE void Substitute(__m128i x, const TOneBlockTables<Nb>& t, __m256i (&y)[2]) {
  const __m256i copies = _mm256_broadcastsi128_si256(x);
  const __m256i biased = _mm256_xor_si256(copies, _mm256_set1_epi8(char(0x80)));
  // Four sums per register, so that no chain of XORs grows with the tables.
  __m256i sums[2][4];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const __m256i lowIndex = _mm256_adds_epu8(copies, _mm256_set1_epi8(char(0x70 - 16 * i)));
    const __m256i highIndex = _mm256_adds_epi8(biased, _mm256_set1_epi8(char(-16 * i)));
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
      const __m256i low = _mm256_shuffle_epi8(Load(t.low[i][g]), lowIndex);
      const __m256i high = _mm256_shuffle_epi8(Load(t.high[i][g]), highIndex);
      if (i < 2) {
        sums[g][2 * i] = low;
        sums[g][2 * i + 1] = high;
      } else {
        sums[g][(2 * i) % 4] = _mm256_xor_si256(sums[g][(2 * i) % 4], low);
        sums[g][(2 * i + 1) % 4] = _mm256_xor_si256(sums[g][(2 * i + 1) % 4], high);
      }
    }
  }
#pragma GCC unroll 2
  for (int g = 0; g < 2; ++g)
    y[g] = _mm256_xor_si256(_mm256_xor_si256(sums[g][0], sums[g][1]), _mm256_xor_si256(sums[g][2], sums[g][3]));
}

// Substitution and row shift of the block in s: each copy keeps the bytes
// of its own S-box's rows, moved to their shifted places, and the copies are
// summed.
template <uint32_t Nb>
VY_AVX2_INLINE void ShiftSubstitute(__m128i (&s)[Nb / 2], const TOneBlockTables<Nb>& t) {
  constexpr uint32_t kHalves = Nb / 2;
  __m256i y[kHalves][2];
#pragma GCC unroll 4
  for (uint32_t h = 0; h < kHalves; ++h) Substitute<Nb>(s[h], t, y[h]);
#pragma GCC unroll 4
  for (uint32_t to = 0; to < kHalves; ++to) {
    __m256i sum = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (uint32_t from = 0; from < kHalves; ++from)
#pragma GCC unroll 2
      for (int g = 0; g < 2; ++g)
        sum = _mm256_xor_si256(sum, _mm256_shuffle_epi8(y[from][g], Load(t.pick[to][from][g])));
    s[to] = _mm_xor_si128(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  }
}

// Doubling in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
VY_AVX2_INLINE __m128i Xtime(__m128i a) {
  const __m128i top = _mm_cmpgt_epi8(_mm_setzero_si128(), a);
  return _mm_xor_si128(_mm_add_epi8(a, a), _mm_and_si128(top, _mm_set1_epi8(0x1D)));
}

// Row r + d of each column brought to row r.
VY_AVX2_INLINE __m128i RowsUp(__m128i x, int d) {
  if (d == 0) return x;
  return _mm_or_si128(_mm_srli_epi64(x, 8 * d), _mm_slli_epi64(x, 64 - 8 * d));
}

// Column mixing by the circulant matrix with first row m (byte d of M): row
// r of a column becomes the sum of m[d] * row r + d, bit plane by bit plane
// from the top (Horner).
template <uint64_t M>
VY_AVX2_INLINE __m128i Mix(__m128i x) {
  constexpr int kTop = kMdsTopPlane<M>;
  __m128i up[8];
#pragma GCC unroll 8
  for (int d = 0; d < 8; ++d) up[d] = RowsUp(x, d);
  __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 8
  for (int b = kTop; b >= 0; --b) {
    if (b != kTop) acc = Xtime(acc);
#pragma GCC unroll 8
    for (int d = 0; d < 8; ++d)
      if ((M >> (8 * d + b)) & 1) acc = _mm_xor_si128(acc, up[d]);
  }
  return acc;
}

VY_AVX2_INLINE __m128i LoadPair(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

template <uint32_t Nb>
using Halves = __m128i[Nb / 2];

template <uint32_t Nb>
VY_AVX2 void Encrypt(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  const TOneBlockTables<Nb>& t = OneBlockSBoxes<Nb>().forward;
  Halves<Nb> s;
#pragma GCC unroll 4
  for (uint32_t h = 0; h < Nb / 2; ++h) s[h] = _mm_add_epi64(LoadPair(in + 16 * h), LoadPair(roundKeys + 2 * h));
  for (uint32_t i = 1; i <= rounds; ++i) {
    ShiftSubstitute<Nb>(s, t);
    const uint64_t* key = roundKeys + Nb * i;
#pragma GCC unroll 4
    for (uint32_t h = 0; h < Nb / 2; ++h) {
      const __m128i mixed = Mix<kKalynaMdsRow>(s[h]);
      s[h] = i < rounds ? _mm_xor_si128(mixed, LoadPair(key + 2 * h)) : _mm_add_epi64(mixed, LoadPair(key + 2 * h));
    }
  }
#pragma GCC unroll 4
  for (uint32_t h = 0; h < Nb / 2; ++h) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * h), s[h]);
}

template <uint32_t Nb>
VY_AVX2 void Decrypt(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  const TOneBlockTables<Nb>& t = OneBlockSBoxes<Nb>().inverse;
  Halves<Nb> s;
  const uint64_t* last = roundKeys + Nb * rounds;
#pragma GCC unroll 4
  for (uint32_t h = 0; h < Nb / 2; ++h)
    s[h] = Mix<kKalynaInverseMdsRow>(_mm_sub_epi64(LoadPair(in + 16 * h), LoadPair(last + 2 * h)));
  ShiftSubstitute<Nb>(s, t);
  for (uint32_t i = rounds - 1; i >= 1; --i) {
    const uint64_t* key = roundKeys + Nb * i;
#pragma GCC unroll 4
    for (uint32_t h = 0; h < Nb / 2; ++h) s[h] = _mm_xor_si128(Mix<kKalynaInverseMdsRow>(s[h]), LoadPair(key + 2 * h));
    ShiftSubstitute<Nb>(s, t);
  }
#pragma GCC unroll 4
  for (uint32_t h = 0; h < Nb / 2; ++h)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * h), _mm_sub_epi64(s[h], LoadPair(roundKeys + 2 * h)));
}

template <uint32_t Nb>
VY_AVX2 void Round(uint64_t* state) {
  Halves<Nb> s;
#pragma GCC unroll 4
  for (uint32_t h = 0; h < Nb / 2; ++h) s[h] = LoadPair(state + 2 * h);
  ShiftSubstitute<Nb>(s, OneBlockSBoxes<Nb>().forward);
#pragma GCC unroll 4
  for (uint32_t h = 0; h < Nb / 2; ++h)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 2 * h), Mix<kKalynaMdsRow>(s[h]));
}

}  // namespace

bool KalynaOneBlockAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx2);
  return available;
}

template <uint32_t Nb>
void KalynaEncryptOneBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  Encrypt<Nb>(roundKeys, rounds, out, in);
}

template <uint32_t Nb>
void KalynaDecryptOneBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  Decrypt<Nb>(roundKeys, rounds, out, in);
}

template <uint32_t Nb>
void KalynaRoundOneBlock(uint64_t* state) {
  Round<Nb>(state);
}
#else
// Elsewhere the callers keep their other paths, and these are never reached.
bool KalynaOneBlockAvailable() { return false; }
template <uint32_t Nb>
void KalynaEncryptOneBlock(const uint64_t*, uint32_t, uint8_t*, const uint8_t*) {}
template <uint32_t Nb>
void KalynaDecryptOneBlock(const uint64_t*, uint32_t, uint8_t*, const uint8_t*) {}
template <uint32_t Nb>
void KalynaRoundOneBlock(uint64_t*) {}
#endif

template void KalynaEncryptOneBlock<2>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*);
template void KalynaEncryptOneBlock<4>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*);
template void KalynaDecryptOneBlock<2>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*);
template void KalynaDecryptOneBlock<4>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*);
template void KalynaRoundOneBlock<2>(uint64_t*);
template void KalynaRoundOneBlock<4>(uint64_t*);

}  // namespace cryptolib
