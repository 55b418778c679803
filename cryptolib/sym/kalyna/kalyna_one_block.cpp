#include "cryptolib/sym/kalyna/kalyna_one_block.h"

#include "cryptolib/common/cpu_features.h"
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

// Two 256-bit registers hold the block four times: S-boxes 0 and 1 run in
// the halves of the first, 2 and 3 in those of the second. Half h of
// register g of every table holds S-box 2g + h's shuffle table
// (kalyna_shuffle_sbox.h); pick keeps, in that half, the bytes of the rows
// its S-box serves, each taken from where the row shift brings it (row r
// moves by r / 4 columns: a swap of the two columns, the same both ways),
// and zeroes the rest.
struct TOneBlockTables {
  alignas(32) uint8_t low[8][2][32];
  alignas(32) uint8_t high[8][2][32];
  alignas(32) uint8_t pick[2][32];
};

struct TOneBlockSBoxes {
  TOneBlockTables forward;
  TOneBlockTables inverse;
};

void FillOneBlockTables(const uint8_t (&sboxes)[4][256], TOneBlockTables& t) {
  for (int box = 0; box < 4; ++box)
    for (int p = 0; p < 16; ++p) {
      const int g = box / 2, at = 16 * (box % 2) + p;
      for (int i = 0; i < 8; ++i) {
        t.low[i][g][at] = ShuffleSBoxEntry(sboxes[box], false, i, p);
        t.high[i][g][at] = ShuffleSBoxEntry(sboxes[box], true, i, p);
      }
      const int row = p % 8, column = p / 8, from = (column + row / 4) % 2;
      t.pick[g][at] = row % 4 == box ? uint8_t(8 * from + row) : 0x80;
    }
}

const TOneBlockSBoxes& OneBlockSBoxes() {
  static const TOneBlockSBoxes boxes = [] {
    TOneBlockSBoxes b;
    FillOneBlockTables(kKalynaSBoxes, b.forward);
    FillOneBlockTables(kKalynaInverseSBoxes, b.inverse);
    return b;
  }();
  return boxes;
}

VY_AVX2_INLINE __m256i Load(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

// Substitution and row shift of the block in x: each half substitutes all
// sixteen bytes with its S-box and keeps its own rows; the halves are summed.
VY_AVX2_INLINE __m128i ShiftSubstitute(__m128i x, const TOneBlockTables& t) {
  const __m256i copies = _mm256_broadcastsi128_si256(x);
  const __m256i biased = _mm256_xor_si256(copies, _mm256_set1_epi8(char(0x80)));
  // Four sums per register, so that no chain of XORs grows with the tables.
  __m256i y[2][4];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const __m256i lowIndex = _mm256_adds_epu8(copies, _mm256_set1_epi8(char(0x70 - 16 * i)));
    const __m256i highIndex = _mm256_adds_epi8(biased, _mm256_set1_epi8(char(-16 * i)));
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
      const __m256i low = _mm256_shuffle_epi8(Load(t.low[i][g]), lowIndex);
      const __m256i high = _mm256_shuffle_epi8(Load(t.high[i][g]), highIndex);
      if (i < 2) {
        y[g][2 * i] = low;
        y[g][2 * i + 1] = high;
      } else {
        y[g][(2 * i) % 4] = _mm256_xor_si256(y[g][(2 * i) % 4], low);
        y[g][(2 * i + 1) % 4] = _mm256_xor_si256(y[g][(2 * i + 1) % 4], high);
      }
    }
  }
  __m256i picked[2];
#pragma GCC unroll 2
  for (int g = 0; g < 2; ++g) {
    const __m256i sum = _mm256_xor_si256(_mm256_xor_si256(y[g][0], y[g][1]), _mm256_xor_si256(y[g][2], y[g][3]));
    picked[g] = _mm256_shuffle_epi8(sum, Load(t.pick[g]));
  }
  const __m256i both = _mm256_xor_si256(picked[0], picked[1]);
  return _mm_xor_si128(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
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
  constexpr int kTop = [] {
    int top = 7;
    while (top > 0 && ((M >> top) & 0x0101010101010101ull) == 0) --top;
    return top;
  }();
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

constexpr uint64_t kMdsRow = 0x0407060801050101ull;         // 01 01 05 01 08 06 07 04
constexpr uint64_t kInverseMdsRow = 0xCAD7492FA87695ADull;  // AD 95 76 A8 2F 49 D7 CA

VY_AVX2_INLINE __m128i LoadKey(const uint64_t* key) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
}

VY_AVX2 void Encrypt(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  const TOneBlockTables& t = OneBlockSBoxes().forward;
  __m128i s = _mm_add_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), LoadKey(roundKeys));
  for (uint32_t i = 1; i < rounds; ++i) s = _mm_xor_si128(Mix<kMdsRow>(ShiftSubstitute(s, t)), LoadKey(roundKeys + 2 * i));
  s = _mm_add_epi64(Mix<kMdsRow>(ShiftSubstitute(s, t)), LoadKey(roundKeys + 2 * rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

VY_AVX2 void Decrypt(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  const TOneBlockTables& t = OneBlockSBoxes().inverse;
  __m128i s = _mm_sub_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), LoadKey(roundKeys + 2 * rounds));
  s = ShiftSubstitute(Mix<kInverseMdsRow>(s), t);
  for (uint32_t i = rounds - 1; i >= 1; --i)
    s = ShiftSubstitute(_mm_xor_si128(Mix<kInverseMdsRow>(s), LoadKey(roundKeys + 2 * i)), t);
  s = _mm_sub_epi64(s, LoadKey(roundKeys));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

VY_AVX2 void Round(uint64_t* state) {
  const __m128i s = Mix<kMdsRow>(ShiftSubstitute(LoadKey(state), OneBlockSBoxes().forward));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s);
}

}  // namespace

bool KalynaOneBlockAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx2);
  return available;
}

void KalynaEncryptOneBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  Encrypt(roundKeys, rounds, out, in);
}

void KalynaDecryptOneBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in) {
  Decrypt(roundKeys, rounds, out, in);
}

void KalynaRoundOneBlock(uint64_t* state) { Round(state); }
#else
// Elsewhere the callers keep their other paths, and these are never reached.
bool KalynaOneBlockAvailable() { return false; }
void KalynaEncryptOneBlock(const uint64_t*, uint32_t, uint8_t*, const uint8_t*) {}
void KalynaDecryptOneBlock(const uint64_t*, uint32_t, uint8_t*, const uint8_t*) {}
void KalynaRoundOneBlock(uint64_t*) {}
#endif

}  // namespace cryptolib
