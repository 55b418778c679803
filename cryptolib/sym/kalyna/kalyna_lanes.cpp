#include "cryptolib/sym/kalyna/kalyna_lanes.h"

#include <cstring>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/kalyna/kalyna_key_rows.h"
#include "cryptolib/sym/kalyna/kalyna_mds_row.h"
#include "cryptolib/sym/kalyna/kalyna_shuffle_sbox.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VY_KALYNA_LANES 1
#endif

namespace cryptolib {
#ifdef VY_KALYNA_LANES
namespace {

#define VY_AVX2 __attribute__((target("avx2")))
#define VY_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define VY_AVX2_INLINE_LAMBDA __attribute__((target("avx2"), always_inline))

// 32 columns of 8 bytes: row registers and their memory image.
constexpr uint32_t kBatchColumns = 32;
constexpr uint32_t kBatchBytes = 8 * kBatchColumns;
using Rows = __m256i[8];

// One S-box as shuffle tables (kalyna_shuffle_sbox.h), each 16 entries
// repeated in both halves.
struct TShuffleSBox {
  alignas(32) uint8_t low[8][32];
  alignas(32) uint8_t high[8][32];
};

struct TShuffleSBoxes {
  TShuffleSBox forward[4];
  TShuffleSBox inverse[4];
};

void FillShuffleSBox(const uint8_t* s, TShuffleSBox& t) {
  for (int i = 0; i < 8; ++i)
    for (int p = 0; p < 32; ++p) {
      t.low[i][p] = ShuffleSBoxEntry(s, false, i, p % 16);
      t.high[i][p] = ShuffleSBoxEntry(s, true, i, p % 16);
    }
}

const TShuffleSBoxes& ShuffleSBoxes() {
  static const TShuffleSBoxes boxes = [] {
    TShuffleSBoxes b;
    for (int s = 0; s < 4; ++s) {
      FillShuffleSBox(kKalynaSBoxes[s], b.forward[s]);
      FillShuffleSBox(kKalynaInverseSBoxes[s], b.inverse[s]);
    }
    return b;
  }();
  return boxes;
}

VY_AVX2_INLINE __m256i Load(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

// Every byte through the S-box (the indices as kalyna_shuffle_sbox.h says).
VY_AVX2_INLINE __m256i Substitute(__m256i x, const TShuffleSBox& t) {
  const __m256i biased = _mm256_xor_si256(x, _mm256_set1_epi8(char(0x80)));
  __m256i y = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const __m256i lowIndex = _mm256_adds_epu8(x, _mm256_set1_epi8(char(0x70 - 16 * i)));
    const __m256i highIndex = _mm256_adds_epi8(biased, _mm256_set1_epi8(char(-16 * i)));
    y = _mm256_xor_si256(y, _mm256_shuffle_epi8(Load(t.low[i]), lowIndex));
    y = _mm256_xor_si256(y, _mm256_shuffle_epi8(Load(t.high[i]), highIndex));
  }
  return y;
}

// Doubling in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
VY_AVX2_INLINE __m256i Xtime(__m256i a) {
  const __m256i top = _mm256_cmpgt_epi8(_mm256_setzero_si256(), a);
  return _mm256_xor_si256(_mm256_add_epi8(a, a), _mm256_and_si256(top, _mm256_set1_epi8(0x1D)));
}

// Column mixing by the circulant matrix with first row m (byte d of the
// template argument): row r of the result is the sum of m[d] * row r + d,
// evaluated bit plane by bit plane from the top (Horner).
template <uint64_t M>
VY_AVX2_INLINE void Mix(Rows v) {
  constexpr int kTop = kMdsTopPlane<M>;
  __m256i out[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    __m256i acc = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int b = kTop; b >= 0; --b) {
      if (b != kTop) acc = Xtime(acc);
#pragma GCC unroll 8
      for (int d = 0; d < 8; ++d)
        if ((M >> (8 * d + b)) & 1) acc = _mm256_xor_si256(acc, v[(r + d) % 8]);
    }
    out[r] = acc;
  }
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) v[r] = out[r];
}

// One stage of the 8 x 32 byte transposition: the register index and the
// byte index within a 128-bit half, read as one 7-bit number, rotate by one.
VY_AVX2_INLINE void Interleave(Rows v) {
  __m256i t[8];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    t[2 * j] = _mm256_unpacklo_epi8(v[j], v[j + 4]);
    t[2 * j + 1] = _mm256_unpackhi_epi8(v[j], v[j + 4]);
  }
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) v[j] = t[j];
}

// Register i holds columns 2i, 2i + 1 (low half) and 16 + 2i, 17 + 2i.
VY_AVX2_INLINE void LoadColumns(Rows v, const uint8_t* batch) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i)
    v[i] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(batch + 128 + 16 * i),
                               reinterpret_cast<const __m128i*>(batch + 16 * i));
}
VY_AVX2_INLINE void StoreColumns(uint8_t* batch, const Rows v) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i)
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(batch + 128 + 16 * i), reinterpret_cast<__m128i*>(batch + 16 * i),
                         v[i]);
}
// Four stages take the column layout to rows (byte k of register r is row r
// of column k); three more take it back.
VY_AVX2_INLINE void ColumnsToRows(Rows v) {
  for (int s = 0; s < 4; ++s) Interleave(v);
}
VY_AVX2_INLINE void RowsToColumns(Rows v) {
  for (int s = 0; s < 3; ++s) Interleave(v);
}

// The columns of a key repeated over the batch, as rows: each row's 16-byte
// pattern (kalyna_key_rows.h) in both halves.
template <uint32_t Nb>
VY_AVX2_INLINE void KeyRows(const uint64_t* key, Rows v) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) v[r] = _mm256_broadcastsi128_si256(KalynaKeyRowPattern<Nb>(key, r));
}

// The key's columns in the places register i holds before the transposition.
VY_AVX2_INLINE __m256i KeyPair(const uint64_t* key, uint32_t nb, int i) {
  const long long a = static_cast<long long>(key[(2 * i) % nb]), b = static_cast<long long>(key[(2 * i + 1) % nb]);
  return _mm256_set_epi64x(b, a, b, a);
}

// Byte shuffles that move row r of each state of nb columns by shift[r]
// columns (forward: column j takes column j - shift; backward: j + shift).
struct TRowShifts {
  alignas(32) uint8_t index[8][32];
  bool moves[8];
};

constexpr TRowShifts MakeRowShifts(uint32_t nb, const uint32_t (&shift)[8], bool backward) {
  TRowShifts s{};
  for (int r = 0; r < 8; ++r) {
    s.moves[r] = shift[r] % nb != 0;
    for (uint32_t p = 0; p < 32; ++p) {
      const uint32_t j = p % nb, base = p - j;
      const uint32_t from = backward ? (j + shift[r]) % nb : (j + nb - shift[r] % nb) % nb;
      s.index[r][p] = uint8_t((base + from) % 16);
    }
  }
  return s;
}

// Row r of Kalyna moves by r * nb / 8 columns; Kupyna's rows by r, its
// last row by 7 (8 columns) or 11 (16 columns).
template <uint32_t Nb>
constexpr uint32_t kKalynaShifts[8] = {0, Nb / 8, 2 * Nb / 8, 3 * Nb / 8, 4 * Nb / 8, 5 * Nb / 8, 6 * Nb / 8,
                                       7 * Nb / 8};
template <uint32_t C>
constexpr uint32_t kKupynaShifts[8] = {0, 1, 2, 3, 4, 5, 6, C == 8 ? 7u : 11u};
template <uint32_t Nb, bool Backward>
constexpr TRowShifts kKalynaRowShifts = MakeRowShifts(Nb, kKalynaShifts<Nb>, Backward);
template <uint32_t C>
constexpr TRowShifts kKupynaRowShifts = MakeRowShifts(C, kKupynaShifts<C>, false);

VY_AVX2_INLINE void ShiftSubstitute(Rows v, const TRowShifts& shifts, const TShuffleSBox* boxes) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    __m256i x = v[r];
    if (shifts.moves[r]) x = _mm256_shuffle_epi8(x, Load(shifts.index[r]));
    v[r] = Substitute(x, boxes[r % 4]);
  }
}

VY_AVX2_INLINE void XorRows(Rows v, const Rows k) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) v[r] = _mm256_xor_si256(v[r], k[r]);
}

// Rows as 64-bit columns: v += c, the carries passed from row to row.
VY_AVX2_INLINE void AddRows(Rows v, const Rows c) {
  const __m256i bias = _mm256_set1_epi8(char(0x80)), ones = _mm256_set1_epi8(char(0xFF));
  __m256i carry = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    const __m256i t = _mm256_add_epi8(v[r], c[r]);
    const __m256i wrapped = _mm256_cmpgt_epi8(_mm256_xor_si256(c[r], bias), _mm256_xor_si256(t, bias));
    const __m256i passed = _mm256_and_si256(carry, _mm256_cmpeq_epi8(t, ones));
    v[r] = _mm256_sub_epi8(t, carry);
    carry = _mm256_or_si256(wrapped, passed);
  }
}

void WipeRows(void* rows, size_t bytes) { SecureWipe(rows, bytes); }

enum class Pass { kEncrypt, kDecrypt, kRound };

// Batches of states through the rows: Kalyna encryption, decryption, or one
// bare forward round (the key schedule). The first and last key additions
// are whole 64-bit columns, made before and after the transposition.
template <uint32_t Nb, Pass P>
VY_AVX2 void RunBatches(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                        uint32_t count) {
  constexpr uint32_t perBatch = kBatchColumns / Nb;
  constexpr bool backward = P == Pass::kDecrypt;
  const TShuffleSBox* boxes = backward ? ShuffleSBoxes().inverse : ShuffleSBoxes().forward;
  const TRowShifts& shifts = kKalynaRowShifts<Nb, backward>;
  Rows keys[18];
  const uint32_t middleKeys = P == Pass::kRound ? 0 : rounds - 1;
  for (uint32_t i = 1; i <= middleKeys; ++i) KeyRows<Nb>(roundKeys + Nb * i, keys[i - 1]);
  alignas(32) uint8_t batch[kBatchBytes];
  Rows v;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < perBatch ? count - done : perBatch;
    std::memset(batch, 0, sizeof batch);
    std::memcpy(batch, in + 8 * Nb * done, 8 * Nb * n);
    LoadColumns(v, batch);
    if constexpr (P == Pass::kEncrypt) {
      for (int i = 0; i < 8; ++i) v[i] = _mm256_add_epi64(v[i], KeyPair(roundKeys, Nb, i));
    } else if constexpr (P == Pass::kDecrypt) {
      for (int i = 0; i < 8; ++i) v[i] = _mm256_sub_epi64(v[i], KeyPair(roundKeys + Nb * rounds, Nb, i));
    }
    ColumnsToRows(v);
    if constexpr (P == Pass::kDecrypt) {
      Mix<kKalynaInverseMdsRow>(v);
      ShiftSubstitute(v, shifts, boxes);
      for (uint32_t i = rounds - 1; i >= 1; --i) {
        Mix<kKalynaInverseMdsRow>(v);
        XorRows(v, keys[i - 1]);
        ShiftSubstitute(v, shifts, boxes);
      }
    } else {
      for (uint32_t i = 1; i <= middleKeys; ++i) {
        ShiftSubstitute(v, shifts, boxes);
        Mix<kKalynaMdsRow>(v);
        XorRows(v, keys[i - 1]);
      }
      ShiftSubstitute(v, shifts, boxes);
      Mix<kKalynaMdsRow>(v);
    }
    RowsToColumns(v);
    if constexpr (P == Pass::kEncrypt) {
      for (int i = 0; i < 8; ++i) v[i] = _mm256_add_epi64(v[i], KeyPair(roundKeys + Nb * rounds, Nb, i));
    } else if constexpr (P == Pass::kDecrypt) {
      for (int i = 0; i < 8; ++i) v[i] = _mm256_sub_epi64(v[i], KeyPair(roundKeys, Nb, i));
    }
    StoreColumns(batch, v);
    std::memcpy(out + 8 * Nb * done, batch, 8 * Nb * n);
    done += n;
  }
  WipeRows(v, sizeof v);
  WipeRows(keys, sizeof(Rows) * middleKeys);
  SecureWipe(batch, sizeof batch);
}

// Both Kupyna permutations side by side: the XOR-constant state in columns
// 0..C-1, the additive one in C..2C-1. Each round applies both constant
// sets to every column; each set is zero in the other state's columns.
template <uint32_t C, uint32_t Rounds>
VY_AVX2 void KupynaAvx2(uint64_t* xorState, uint64_t* addState) {
  const TShuffleSBox* boxes = ShuffleSBoxes().forward;
  const TRowShifts& shifts = kKupynaRowShifts<C>;
  alignas(32) uint8_t xorBase[32] = {}, xorLanes[32] = {}, addBase[32] = {}, addLanes[32] = {};
  for (uint32_t j = 0; j < C; ++j) {
    xorBase[j] = uint8_t(j << 4);
    xorLanes[j] = 0xFF;
    if (addState != nullptr) {
      addBase[C + j] = uint8_t((C - 1 - j) << 4);
      addLanes[C + j] = 0xFF;
    }
  }
  Rows add;
  for (int r = 0; r < 8; ++r)
    add[r] = _mm256_and_si256(_mm256_set1_epi8(char(r == 0 ? 0xF3 : 0xF0)), Load(addLanes));
  alignas(32) uint8_t batch[kBatchBytes] = {};
  std::memcpy(batch, xorState, 8 * C);
  if (addState != nullptr) std::memcpy(batch + 8 * C, addState, 8 * C);
  Rows v;
  LoadColumns(v, batch);
  ColumnsToRows(v);
  for (uint32_t round = 0; round < Rounds; ++round) {
    const __m256i counter = _mm256_set1_epi8(char(round));
    const __m256i xorRow = _mm256_and_si256(_mm256_xor_si256(Load(xorBase), counter), Load(xorLanes));
    v[0] = _mm256_xor_si256(v[0], xorRow);
    if (addState != nullptr) {
      add[7] = _mm256_and_si256(_mm256_xor_si256(Load(addBase), counter), Load(addLanes));
      AddRows(v, add);
    }
    ShiftSubstitute(v, shifts, boxes);
    Mix<kKalynaMdsRow>(v);
  }
  RowsToColumns(v);
  StoreColumns(batch, v);
  std::memcpy(xorState, batch, 8 * C);
  if (addState != nullptr) std::memcpy(addState, batch + 8 * C, 8 * C);
  WipeRows(v, sizeof v);
  SecureWipe(batch, sizeof batch);
}

// Kupyna-256's two states fill 16 columns, half a row register. Here rows r
// and r + 4 share register r (r < 4), row r in the low half and row r + 4 in
// the high half, so that each register meets one S-box and four registers
// do a round's work. In the mixing, row r + d of that pairing is a register
// as it stands or with its halves swapped.
struct TPairedRowShifts {
  alignas(32) uint8_t index[4][32];
};

constexpr TPairedRowShifts MakePairedRowShifts(const TRowShifts& rows) {
  TPairedRowShifts s{};
  for (int r = 0; r < 4; ++r)
    for (int p = 0; p < 16; ++p) {
      s.index[r][p] = rows.index[r][p];
      s.index[r][16 + p] = rows.index[r + 4][p];
    }
  return s;
}
// Kupyna's rows of 8 columns move as Kalyna-512's do (row r by r columns);
// Kalyna-512 decryption moves them back.
constexpr TPairedRowShifts kPairedRowShifts = MakePairedRowShifts(kKupynaRowShifts<8>);
constexpr TPairedRowShifts kPairedBackRowShifts = MakePairedRowShifts(kKalynaRowShifts<8, true>);

// Rows 0..7 of columns 0..15 to the pairing and back.
VY_AVX2_INLINE void PairRows(const Rows rows, __m256i (&v)[4]) {
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) v[r] = _mm256_permute2x128_si256(rows[r], rows[r + 4], 0x20);
}
VY_AVX2_INLINE void UnpairRows(const __m256i (&v)[4], Rows rows) {
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    rows[r] = _mm256_permute2x128_si256(v[r], v[r], 0x80);
    rows[r + 4] = _mm256_permute2x128_si256(v[r], v[r], 0x81);
  }
}

// Rows r and r + 4 meet the same S-box, so each paired register meets one.
VY_AVX2_INLINE void ShiftSubstitutePaired(__m256i (&v)[4], const TPairedRowShifts& shifts, const TShuffleSBox* boxes) {
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) v[r] = Substitute(_mm256_shuffle_epi8(v[r], Load(shifts.index[r])), boxes[r]);
}

template <uint64_t M>
VY_AVX2_INLINE void MixPaired(__m256i (&v)[4]) {
  constexpr int kTop = kMdsTopPlane<M>;
  __m256i swapped[4], out[4];
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) swapped[r] = _mm256_permute4x64_epi64(v[r], 0x4E);
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    __m256i acc = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int b = kTop; b >= 0; --b) {
      if (b != kTop) acc = Xtime(acc);
#pragma GCC unroll 8
      for (int d = 0; d < 8; ++d) {
        const __m256i& term = ((r + d) / 4) % 2 ? swapped[(r + d) % 4] : v[(r + d) % 4];
        if ((M >> (8 * d + b)) & 1) acc = _mm256_xor_si256(acc, term);
      }
    }
    out[r] = acc;
  }
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) v[r] = out[r];
}

// v += c on 64-bit columns in the paired rows: the carries run up rows 0..3
// in both halves, and then the carry out of row 3 runs on up rows 4..7.
VY_AVX2_INLINE void AddPairedRows(__m256i (&v)[4], const __m256i (&c)[4]) {
  const __m256i bias = _mm256_set1_epi8(char(0x80)), ones = _mm256_set1_epi8(char(0xFF));
  __m256i carry = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    const __m256i t = _mm256_add_epi8(v[r], c[r]);
    const __m256i wrapped = _mm256_cmpgt_epi8(_mm256_xor_si256(c[r], bias), _mm256_xor_si256(t, bias));
    const __m256i passed = _mm256_and_si256(carry, _mm256_cmpeq_epi8(t, ones));
    v[r] = _mm256_sub_epi8(t, carry);
    carry = _mm256_or_si256(wrapped, passed);
  }
  carry = _mm256_permute2x128_si256(carry, carry, 0x08);  // row 3's carry to the high half
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    const __m256i passed = _mm256_and_si256(carry, _mm256_cmpeq_epi8(v[r], ones));
    v[r] = _mm256_sub_epi8(v[r], carry);
    carry = passed;
  }
}

// Both Kupyna-256 permutations on the paired rows: the XOR-constant state in
// columns 0..7, the additive one in 8..15, of every half.
template <uint32_t Rounds>
VY_AVX2 void KupynaPairedAvx2(uint64_t* xorState, uint64_t* addState) {
  constexpr uint32_t C = 8;
  const TShuffleSBox* boxes = ShuffleSBoxes().forward;
  // Row 0's XOR constants (low half of register 0) and row 7's additive
  // ones (high half of register 3), before the round number joins them.
  alignas(32) uint8_t xorBase[32] = {}, xorLanes[32] = {}, addBase[32] = {}, addLanes[32] = {};
  __m256i add[4];
  for (uint32_t j = 0; j < C; ++j) {
    xorBase[j] = uint8_t(j << 4);
    xorLanes[j] = 0xFF;
    if (addState != nullptr) {
      addBase[16 + C + j] = uint8_t((C - 1 - j) << 4);
      addLanes[16 + C + j] = 0xFF;
    }
  }
  for (int r = 0; r < 4; ++r) {
    alignas(32) uint8_t row[32] = {};
    for (uint32_t j = 0; addState != nullptr && j < C; ++j) {
      row[C + j] = r == 0 ? 0xF3 : 0xF0;
      if (r < 3) row[16 + C + j] = 0xF0;
    }
    add[r] = Load(row);
  }
  alignas(32) uint8_t batch[kBatchBytes] = {};
  std::memcpy(batch, xorState, 8 * C);
  if (addState != nullptr) std::memcpy(batch + 8 * C, addState, 8 * C);
  Rows rows;
  LoadColumns(rows, batch);
  ColumnsToRows(rows);
  __m256i v[4];
  PairRows(rows, v);
  const __m256i add3 = add[3];
  for (uint32_t round = 0; round < Rounds; ++round) {
    const __m256i counter = _mm256_set1_epi8(char(round));
    v[0] = _mm256_xor_si256(v[0], _mm256_and_si256(_mm256_xor_si256(Load(xorBase), counter), Load(xorLanes)));
    if (addState != nullptr) {
      add[3] = _mm256_or_si256(add3, _mm256_and_si256(_mm256_xor_si256(Load(addBase), counter), Load(addLanes)));
      AddPairedRows(v, add);
    }
    ShiftSubstitutePaired(v, kPairedRowShifts, boxes);
    MixPaired<kKalynaMdsRow>(v);
  }
  UnpairRows(v, rows);
  RowsToColumns(rows);
  StoreColumns(batch, rows);
  std::memcpy(xorState, batch, 8 * C);
  if (addState != nullptr) std::memcpy(addState, batch + 8 * C, 8 * C);
  WipeRows(rows, sizeof rows);
  WipeRows(v, sizeof v);
  SecureWipe(batch, sizeof batch);
}

// One or two Kalyna-512 blocks (columns 0..15 of a batch) on the paired
// rows, half the registers of a whole batch: a lone block (the chaining
// modes, the MAC) would otherwise fill a quarter of one.
template <bool Decrypt>
VY_AVX2 void KalynaPairedAvx2(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                              uint32_t count) {
  const TShuffleSBox* boxes = Decrypt ? ShuffleSBoxes().inverse : ShuffleSBoxes().forward;
  const TPairedRowShifts& shifts = Decrypt ? kPairedBackRowShifts : kPairedRowShifts;
  // Key rows r (low half) and r + 4 (high half) in register r.
  __m256i keys[17][4];
  for (uint32_t i = 1; i < rounds; ++i)
    for (int r = 0; r < 4; ++r)
      keys[i - 1][r] =
          _mm256_set_m128i(KalynaKeyRowPattern<8>(roundKeys + 8 * i, r + 4), KalynaKeyRowPattern<8>(roundKeys + 8 * i, r));
  const uint64_t* firstKey = Decrypt ? roundKeys + 8 * rounds : roundKeys;
  const uint64_t* lastKey = Decrypt ? roundKeys : roundKeys + 8 * rounds;
  alignas(32) uint8_t batch[kBatchBytes] = {};
  std::memcpy(batch, in, 64 * count);
  Rows rows;
  LoadColumns(rows, batch);
  for (int i = 0; i < 8; ++i)
    rows[i] = Decrypt ? _mm256_sub_epi64(rows[i], KeyPair(firstKey, 8, i)) : _mm256_add_epi64(rows[i], KeyPair(firstKey, 8, i));
  ColumnsToRows(rows);
  __m256i v[4];
  PairRows(rows, v);
  const auto addKey = [&](__m256i(&x)[4], const __m256i(&k)[4]) VY_AVX2_INLINE_LAMBDA {
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) x[r] = _mm256_xor_si256(x[r], k[r]);
  };
  if constexpr (Decrypt) {
    MixPaired<kKalynaInverseMdsRow>(v);
    ShiftSubstitutePaired(v, shifts, boxes);
    for (uint32_t i = rounds - 1; i >= 1; --i) {
      MixPaired<kKalynaInverseMdsRow>(v);
      addKey(v, keys[i - 1]);
      ShiftSubstitutePaired(v, shifts, boxes);
    }
  } else {
    for (uint32_t i = 1; i < rounds; ++i) {
      ShiftSubstitutePaired(v, shifts, boxes);
      MixPaired<kKalynaMdsRow>(v);
      addKey(v, keys[i - 1]);
    }
    ShiftSubstitutePaired(v, shifts, boxes);
    MixPaired<kKalynaMdsRow>(v);
  }
  UnpairRows(v, rows);
  RowsToColumns(rows);
  for (int i = 0; i < 8; ++i)
    rows[i] = Decrypt ? _mm256_sub_epi64(rows[i], KeyPair(lastKey, 8, i)) : _mm256_add_epi64(rows[i], KeyPair(lastKey, 8, i));
  StoreColumns(batch, rows);
  std::memcpy(out, batch, 64 * count);
  WipeRows(rows, sizeof rows);
  WipeRows(v, sizeof v);
  WipeRows(keys, sizeof keys[0] * (rounds - 1));
  SecureWipe(batch, sizeof batch);
}

}  // namespace

bool KalynaLanesAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx2);
  return available;
}
#else
// Elsewhere the callers keep the table rounds, and these are never reached.
bool KalynaLanesAvailable() { return false; }
enum class Pass { kEncrypt, kDecrypt, kRound };
template <uint32_t Nb, Pass P>
void RunBatches(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t) {}
template <uint32_t C, uint32_t Rounds>
void KupynaAvx2(uint64_t*, uint64_t*) {}
template <uint32_t Rounds>
void KupynaPairedAvx2(uint64_t*, uint64_t*) {}
template <bool Decrypt>
void KalynaPairedAvx2(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t) {}
#endif

template <uint32_t Nb>
void KalynaEncryptLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                        uint32_t count) {
  if constexpr (Nb == 8) {
    if (count <= 2) return KalynaPairedAvx2<false>(roundKeys, rounds, out, in, count);
  }
  RunBatches<Nb, Pass::kEncrypt>(roundKeys, rounds, out, in, count);
}

template <uint32_t Nb>
void KalynaDecryptLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                        uint32_t count) {
  if constexpr (Nb == 8) {
    if (count <= 2) return KalynaPairedAvx2<true>(roundKeys, rounds, out, in, count);
  }
  RunBatches<Nb, Pass::kDecrypt>(roundKeys, rounds, out, in, count);
}

template <uint32_t Nb>
void KalynaRoundLanes(uint64_t* states, uint32_t count) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(states);
  RunBatches<Nb, Pass::kRound>(nullptr, 0, bytes, bytes, count);
}

template <uint32_t Columns, uint32_t Rounds>
void KupynaPermuteLanes(uint64_t* xorState, uint64_t* addState) {
  if constexpr (Columns == 8) KupynaPairedAvx2<Rounds>(xorState, addState);
  else KupynaAvx2<Columns, Rounds>(xorState, addState);
}

template void KalynaEncryptLanes<2>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaEncryptLanes<4>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaEncryptLanes<8>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaDecryptLanes<2>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaDecryptLanes<4>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaDecryptLanes<8>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaRoundLanes<2>(uint64_t*, uint32_t);
template void KalynaRoundLanes<4>(uint64_t*, uint32_t);
template void KalynaRoundLanes<8>(uint64_t*, uint32_t);
template void KupynaPermuteLanes<8, 10>(uint64_t*, uint64_t*);
template void KupynaPermuteLanes<16, 14>(uint64_t*, uint64_t*);

}  // namespace cryptolib
