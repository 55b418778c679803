#include "cryptolib/sym/kalyna/kalyna_wide_lanes.h"

#include <cstring>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/kalyna/kalyna_key_rows.h"
#include "cryptolib/sym/kalyna/kalyna_lanes.h"
#include "cryptolib/sym/kalyna/kalyna_mds_row.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_KALYNA_WIDE_LANES 1
#endif

namespace cryptolib {
#ifdef VY_KALYNA_WIDE_LANES
namespace {

// Every step below is a register permute or shuffle, a byte or word
// addition, a shift of whole elements, a blend under a mask computed from the
// data, or a logic operation: the key and the data choose no address and no
// branch. The only loads are of the batch itself, the round keys and the
// fixed S-box and row-shift tables, at addresses that depend on nothing but
// the round and the row. (Valgrind does not run AVX-512, so the memcheck
// cases reach the AVX2 rows instead; this form is what keeps the two alike.)
#define VY_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
#define VY_AVX512_INLINE __attribute__((target("avx2,avx512f,avx512bw"), always_inline)) inline

constexpr uint32_t kBatchColumns = 64;
constexpr uint32_t kBatchBytes = 8 * kBatchColumns;
using Rows = __m512i[8];

// One S-box as two tables of 64 16-bit words (each two registers) for word
// permutes: word i of table p holds entry 128p + i in its low byte and
// entry 128p + 64 + i in its high byte.
struct TWordSBox {
  alignas(64) uint16_t words[2][64];
};

struct TWideSBoxes {
  TWordSBox forward[4];
  TWordSBox inverse[4];
};

void FillWordSBox(const uint8_t* s, TWordSBox& t) {
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 64; ++i) t.words[p][i] = uint16_t(s[128 * p + i] | s[128 * p + 64 + i] << 8);
}

const TWideSBoxes& WideSBoxes() {
  static const TWideSBoxes boxes = [] {
    TWideSBoxes b;
    for (int s = 0; s < 4; ++s) {
      FillWordSBox(kKalynaSBoxes[s], b.forward[s]);
      FillWordSBox(kKalynaInverseSBoxes[s], b.inverse[s]);
    }
    return b;
  }();
  return boxes;
}

// A 16-byte table in all four lanes. Here and in the lane extractions the
// masked forms with every lane kept: GCC 12's unmasked intrinsics read an
// undefined register and trip -Wmaybe-uninitialized.
VY_AVX512_INLINE __m512i Broadcast(const uint8_t* p) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

// a ^ b ^ c in one instruction.
VY_AVX512_INLINE __m512i Xor3(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi64(a, b, c, 0x96); }

VY_AVX512_INLINE __m512i LoadWords(const uint16_t* p) { return _mm512_load_si512(p); }

// Every byte through the S-box. A word permute looks 32 words up at once
// among 64 by the low six bits of each index word: the even bytes index by
// themselves (the bits above are not read), the odd ones shifted down. Bit 7
// of the byte picks the pair of tables, bit 6 the byte of the word found.
VY_AVX512_INLINE __m512i Substitute(__m512i x, const TWordSBox& t) {
  const __m512i oddIndex = _mm512_srli_epi16(x, 8);
  const __mmask32 evenTop = _mm512_movepi16_mask(_mm512_slli_epi16(x, 8));
  const __mmask32 oddTop = _mm512_movepi16_mask(x);
  const __m512i low0 = LoadWords(t.words[0]), low1 = LoadWords(t.words[0] + 32);
  const __m512i high0 = LoadWords(t.words[1]), high1 = LoadWords(t.words[1] + 32);
  const __m512i even = _mm512_mask_blend_epi16(evenTop, _mm512_permutex2var_epi16(low0, x, low1),
                                               _mm512_permutex2var_epi16(high0, x, high1));
  const __m512i odd = _mm512_mask_blend_epi16(oddTop, _mm512_permutex2var_epi16(low0, oddIndex, low1),
                                              _mm512_permutex2var_epi16(high0, oddIndex, high1));
  // Words of (even's low byte, odd's high byte) and of (even's high byte,
  // odd's low byte); bit 6 of each byte chooses between them, the other
  // way round in the odd bytes.
  constexpr __mmask64 kOddBytes = 0xAAAAAAAAAAAAAAAAull;
  const __m512i lowFirst = _mm512_mask_blend_epi8(kOddBytes, even, odd);
  const __m512i swapBytes = _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001);
  const __m512i highFirst = _mm512_shuffle_epi8(_mm512_mask_blend_epi8(kOddBytes, odd, even), swapBytes);
  const __mmask64 bit6 = _mm512_movepi8_mask(_mm512_add_epi8(x, x)) ^ kOddBytes;
  return _mm512_mask_blend_epi8(bit6, lowFirst, highFirst);
}

// Column mixing by the circulant matrix with first row m (byte d of the
// template argument), bit plane by bit plane from the top (Horner). A
// doubling modulo x^8 + x^4 + x^3 + x^2 + 1 is a + a, the polynomial added
// when the top bit was set: the shuffle of 0x1D bytes by a gives 0x1D where
// the top bit is clear and zero where it is set, so a + a ^ shuffle ^ 0x1D
// is the doubling; those three terms join the plane's rows in the XORs.
template <uint64_t M>
VY_AVX512_INLINE void Mix(Rows v) {
  constexpr int kTop = kMdsTopPlane<M>;
  const __m512i poly = _mm512_set1_epi8(0x1D);
  __m512i out[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    __m512i acc = _mm512_setzero_si512();
#pragma GCC unroll 8
    for (int b = kTop; b >= 0; --b) {
      __m512i terms[11];
      int n = 0;
      if (b != kTop) {
        terms[n++] = _mm512_add_epi8(acc, acc);
        terms[n++] = _mm512_shuffle_epi8(poly, acc);
        terms[n++] = poly;
      }
#pragma GCC unroll 8
      for (int d = 0; d < 8; ++d)
        if ((M >> (8 * d + b)) & 1) terms[n++] = v[(r + d) % 8];
      acc = terms[0];
      int i = 1;
#pragma GCC unroll 8
      for (; i + 1 < n; i += 2) acc = Xor3(acc, terms[i], terms[i + 1]);
      if (i < n) acc = _mm512_xor_si512(acc, terms[i]);
    }
    out[r] = acc;
  }
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) v[r] = out[r];
}

// One stage of the byte transposition within each 128-bit lane (as the
// AVX2 rows do it).
VY_AVX512_INLINE void Interleave(Rows v) {
  __m512i t[8];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    t[2 * j] = _mm512_unpacklo_epi8(v[j], v[j + 4]);
    t[2 * j + 1] = _mm512_unpackhi_epi8(v[j], v[j + 4]);
  }
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) v[j] = t[j];
}

// Lane L of register i holds columns 16L + 2i and 16L + 2i + 1.
VY_AVX512_INLINE void LoadColumns(Rows v, const uint8_t* batch) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const auto at = [&](int lane) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch + 128 * lane + 16 * i)); };
    __m512i z = _mm512_castsi128_si512(at(0));
    z = _mm512_inserti32x4(z, at(1), 1);
    z = _mm512_inserti32x4(z, at(2), 2);
    v[i] = _mm512_inserti32x4(z, at(3), 3);
  }
}
VY_AVX512_INLINE void StoreColumns(uint8_t* batch, const Rows v) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const auto at = [&](int lane) { return reinterpret_cast<__m128i*>(batch + 128 * lane + 16 * i); };
    _mm_storeu_si128(at(0), _mm512_maskz_extracti32x4_epi32(0xF, v[i], 0));
    _mm_storeu_si128(at(1), _mm512_maskz_extracti32x4_epi32(0xF, v[i], 1));
    _mm_storeu_si128(at(2), _mm512_maskz_extracti32x4_epi32(0xF, v[i], 2));
    _mm_storeu_si128(at(3), _mm512_maskz_extracti32x4_epi32(0xF, v[i], 3));
  }
}
// Four stages take the column layout to rows (byte k of lane L of register
// r is row r of column 16L + k); three more take it back.
VY_AVX512_INLINE void ColumnsToRows(Rows v) {
  for (int s = 0; s < 4; ++s) Interleave(v);
}
VY_AVX512_INLINE void RowsToColumns(Rows v) {
  for (int s = 0; s < 3; ++s) Interleave(v);
}

// A round key as rows: its 16-byte pattern of each row (kalyna_key_rows.h).
using KeyRowPattern = uint8_t[8][16];

template <uint32_t Nb>
VY_AVX512_INLINE void KeyRows(const uint64_t* key, KeyRowPattern& rows) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r)
    _mm_store_si128(reinterpret_cast<__m128i*>(rows[r]), KalynaKeyRowPattern<Nb>(key, r));
}

// The key's columns in the places register i holds before the transposition.
VY_AVX512_INLINE __m512i KeyPair(const uint64_t* key, uint32_t nb, int i) {
  const long long a = static_cast<long long>(key[(2 * i) % nb]), b = static_cast<long long>(key[(2 * i + 1) % nb]);
  return _mm512_set_epi64(b, a, b, a, b, a, b, a);
}

// Byte shuffles, the same in every lane, that move row r of each state of
// nb columns by r * nb / 8 columns (forward: column j takes column j - shift;
// backward: j + shift).
struct TWideRowShifts {
  alignas(16) uint8_t index[8][16];
};

constexpr TWideRowShifts MakeWideRowShifts(uint32_t nb, bool backward) {
  TWideRowShifts s{};
  for (uint32_t r = 0; r < 8; ++r) {
    const uint32_t shift = r * nb / 8;
    for (uint32_t p = 0; p < 16; ++p) {
      const uint32_t j = p % nb, base = p - j;
      const uint32_t from = backward ? (j + shift) % nb : (j + nb - shift) % nb;
      s.index[r][p] = uint8_t(base + from);
    }
  }
  return s;
}
template <uint32_t Nb, bool Backward>
constexpr TWideRowShifts kWideRowShifts = MakeWideRowShifts(Nb, Backward);

template <uint32_t Nb, bool Backward>
VY_AVX512_INLINE void ShiftSubstitute(Rows v, const TWordSBox* boxes) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    __m512i x = v[r];
    if (r * Nb / 8 % Nb != 0) x = _mm512_shuffle_epi8(x, Broadcast(kWideRowShifts<Nb, Backward>.index[r]));
    v[r] = Substitute(x, boxes[r % 4]);
  }
}

VY_AVX512_INLINE void XorRows(Rows v, const KeyRowPattern& k) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) v[r] = _mm512_xor_si512(v[r], Broadcast(k[r]));
}

// Batches of blocks through the rows, encryption or decryption. The first
// and last key additions are whole 64-bit columns, made before and after
// the transposition.
template <uint32_t Nb, bool Decrypt>
VY_AVX512 void RunWideBatches(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                              uint32_t count) {
  constexpr uint32_t perBatch = kBatchColumns / Nb;
  const TWordSBox* boxes = Decrypt ? WideSBoxes().inverse : WideSBoxes().forward;
  alignas(16) KeyRowPattern keys[17];
  const uint32_t middleKeys = rounds - 1;
  for (uint32_t i = 1; i <= middleKeys; ++i) KeyRows<Nb>(roundKeys + Nb * i, keys[i - 1]);
  const uint64_t* firstKey = Decrypt ? roundKeys + Nb * rounds : roundKeys;
  const uint64_t* lastKey = Decrypt ? roundKeys : roundKeys + Nb * rounds;
  __m512i first[8], last[8];
  for (int i = 0; i < 8; ++i) {
    first[i] = KeyPair(firstKey, Nb, i);
    last[i] = KeyPair(lastKey, Nb, i);
  }
  alignas(64) uint8_t partial[kBatchBytes];
  bool usedPartial = false;
  Rows v;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < perBatch ? count - done : perBatch;
    // Whole batches are read and written in place; a last part batch goes
    // through a zero-filled copy.
    const uint8_t* src = in + 8 * Nb * done;
    uint8_t* dst = out + 8 * Nb * done;
    if (n < perBatch) {
      std::memset(partial, 0, sizeof partial);
      std::memcpy(partial, src, 8 * Nb * n);
      src = dst = partial;
      usedPartial = true;
    }
    LoadColumns(v, src);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) v[i] = Decrypt ? _mm512_sub_epi64(v[i], first[i]) : _mm512_add_epi64(v[i], first[i]);
    ColumnsToRows(v);
    if constexpr (Decrypt) {
      Mix<kKalynaInverseMdsRow>(v);
      ShiftSubstitute<Nb, true>(v, boxes);
      for (uint32_t i = rounds - 1; i >= 1; --i) {
        Mix<kKalynaInverseMdsRow>(v);
        XorRows(v, keys[i - 1]);
        ShiftSubstitute<Nb, true>(v, boxes);
      }
    } else {
      for (uint32_t i = 1; i <= middleKeys; ++i) {
        ShiftSubstitute<Nb, false>(v, boxes);
        Mix<kKalynaMdsRow>(v);
        XorRows(v, keys[i - 1]);
      }
      ShiftSubstitute<Nb, false>(v, boxes);
      Mix<kKalynaMdsRow>(v);
    }
    RowsToColumns(v);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) v[i] = Decrypt ? _mm512_sub_epi64(v[i], last[i]) : _mm512_add_epi64(v[i], last[i]);
    StoreColumns(dst, v);
    if (n < perBatch) std::memcpy(out + 8 * Nb * done, partial, 8 * Nb * n);
    done += n;
  }
  SecureWipe(v, sizeof v);
  SecureWipe(first, sizeof first);
  SecureWipe(last, sizeof last);
  SecureWipe(keys, sizeof(KeyRowPattern) * middleKeys);
  if (usedPartial) SecureWipe(partial, sizeof partial);
}

}  // namespace

bool KalynaWideLanesAvailable() {
  static const bool available = KalynaLanesAvailable() && CpuHas(CpuFeature::kAvx512Bw);
  return available;
}
#else
// Elsewhere the callers keep the AVX2 rows or the tables, and these are never reached.
bool KalynaWideLanesAvailable() { return false; }
template <uint32_t Nb, bool Decrypt>
void RunWideBatches(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t) {}
#endif

template <uint32_t Nb>
void KalynaEncryptWideLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                            uint32_t count) {
  RunWideBatches<Nb, false>(roundKeys, rounds, out, in, count);
}

template <uint32_t Nb>
void KalynaDecryptWideLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                            uint32_t count) {
  RunWideBatches<Nb, true>(roundKeys, rounds, out, in, count);
}

template void KalynaEncryptWideLanes<2>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaEncryptWideLanes<4>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaEncryptWideLanes<8>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaDecryptWideLanes<2>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaDecryptWideLanes<4>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);
template void KalynaDecryptWideLanes<8>(const uint64_t*, uint32_t, uint8_t*, const uint8_t*, uint32_t);

}  // namespace cryptolib
