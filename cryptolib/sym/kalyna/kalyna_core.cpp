#include "cryptolib/sym/kalyna/kalyna_core.h"

#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/kalyna/kalyna_one_block.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

namespace cryptolib {

namespace {

inline uint8_t Row(uint64_t column, uint32_t r) { return static_cast<uint8_t>(column >> (8 * r)); }

inline void LoadColumns(uint64_t* words, const uint8_t* data, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) words[c] = bytes::LoadLe64(data + 8 * c);
}

inline void StoreColumns(uint8_t* data, const uint64_t* words, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) bytes::StoreLe64(data + 8 * c, words[c]);
}

}  // namespace

template <uint32_t BB, uint32_t KB, uint32_t R>
TDSTU76242014<BB, KB, R>::~TDSTU76242014() {
  SecureWipe(Block, sizeof Block);
  SecureWipe(RoundKeys, sizeof RoundKeys);
}

// Row r moves by floor(r * nb / 8) columns. Both loops are unrolled so that
// every column index is a constant and the state stays in registers.
template <uint32_t BB, uint32_t KB, uint32_t R>
inline void TDSTU76242014<BB, KB, R>::TableRound(const State in, State out) {
  const TRoundTables& t = kKalynaRoundTables;
#pragma GCC unroll 8
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
#pragma GCC unroll 8
    for (uint32_t r = 0; r < 8; ++r) v ^= t[r][Row(in[(j + kNb - r * kNb / 8) % kNb], r)];
    out[j] = v;
  }
}

template <uint32_t BB, uint32_t KB, uint32_t R>
inline void TDSTU76242014<BB, KB, R>::InverseTableRound(const State in, State out) {
  const TRoundTables& t = kKalynaInverseRoundTables;
#pragma GCC unroll 8
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
#pragma GCC unroll 8
    for (uint32_t r = 0; r < 8; ++r) v ^= t[r][Row(in[(j + r * kNb / 8) % kNb], r)];
    out[j] = v;
  }
}

// Inverse column mixing alone: the forward S-box cancels the inverse S-box
// folded into the inverse tables.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::InverseMix(State s) {
  const TRoundTables& t = kKalynaInverseRoundTables;
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
    for (uint32_t r = 0; r < 8; ++r) v ^= t[r][kKalynaSBoxes[r % 4][Row(s[j], r)]];
    s[j] = v;
  }
}

// Inverse column mixing of a round key, on whole columns: row r of the result sums
// m[d] * row r + d, evaluated bit plane by bit plane (doublings of eight
// bytes at once), so no key byte chooses an address.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::InverseMixKey(State s) {
  const auto twice = [](uint64_t x) {
    return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ (((x >> 7) & 0x0101010101010101ull) * 0x1D);
  };
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t sum = 0;
    for (int b = 7; b >= 0; --b) {
      sum = twice(sum);
      for (uint32_t d = 0; d < 8; ++d)
        if ((kKalynaInverseMds[d] >> b) & 1) sum ^= d == 0 ? s[j] : (s[j] >> (8 * d)) | (s[j] << (64 - 8 * d));
    }
    s[j] = sum;
  }
}

// A lone round of the schedule runs on the one-block registers
// (kalyna_gfni_block.h, else kalyna_one_block.h up to 256 bits) rather than
// on a whole batch of the row registers. The GFNI rounds also take the
// schedule's few even-key states one after another: the rounds of distinct
// states overlap, and cost less than a batch of the rows.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::RoundsOn(uint64_t (*states)[kNb], uint32_t count) const {
  if (gfni_) return KalynaRoundGfniBlocks<kNb>(states[0], count);
  if constexpr (kNb <= 4) {
    if (vector_ && count == 1) return KalynaRoundOneBlock<kNb>(states[0]);
  }
  if (vector_) {
    KalynaRoundLanes<kNb>(states[0], count);
    return;
  }
  State t;
  for (uint32_t i = 0; i < count; ++i) {
    TableRound(states[i], t);
    std::memcpy(states[i], t, sizeof t);
  }
  SecureWipe(t, sizeof t);
}

// The state lives in a local array (not in Block) so that the compiler can
// keep it in registers across rounds; t is the other half of the ping-pong.
template <uint32_t BB, uint32_t KB, uint32_t R>
inline void TDSTU76242014<BB, KB, R>::EncryptState(State s, State t) const {
#pragma GCC unroll 8
  for (uint32_t c = 0; c < kNb; ++c) s[c] += RoundKeys[0][c];
  for (uint32_t i = 1; i < R; ++i) {
    TableRound(s, t);
#pragma GCC unroll 8
    for (uint32_t c = 0; c < kNb; ++c) s[c] = t[c] ^ RoundKeys[i][c];
  }
  TableRound(s, t);
#pragma GCC unroll 8
  for (uint32_t c = 0; c < kNb; ++c) s[c] = t[c] + RoundKeys[R][c];
}

template <uint32_t BB, uint32_t KB, uint32_t R>
inline void TDSTU76242014<BB, KB, R>::DecryptState(State s, State t) const {
#pragma GCC unroll 8
  for (uint32_t c = 0; c < kNb; ++c) s[c] -= RoundKeys[R][c];
  InverseMix(s);
  for (uint32_t i = R - 1; i >= 1; --i) {
    InverseTableRound(s, t);
#pragma GCC unroll 8
    for (uint32_t c = 0; c < kNb; ++c) s[c] = t[c] ^ RoundKeys[i][c];
  }
#pragma GCC unroll 8
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
#pragma GCC unroll 8
    for (uint32_t r = 0; r < 8; ++r)
      v |= uint64_t(kKalynaInverseSBoxes[r % 4][Row(s[(j + r * kNb / 8) % kNb], r)]) << (8 * r);
    t[j] = v;
  }
#pragma GCC unroll 8
  for (uint32_t c = 0; c < kNb; ++c) s[c] = t[c] - RoundKeys[0][c];
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::EncryptBlock() {
  if (vector_) {
    uint8_t* block = reinterpret_cast<uint8_t*>(Block);
    EncryptBlocks(block, block, 1);
    return;
  }
  State t;
  EncryptState(Block, t);
  SecureWipe(t, sizeof t);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::DecryptBlock() {
  if (vector_) {
    uint8_t* block = reinterpret_cast<uint8_t*>(Block);
    DecryptBlocks(block, block, 1);
    return;
  }
  State t;
  DecryptState(Block, t);
  SecureWipe(t, sizeof t);
}

// The working state is wiped once per call rather than once per block.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
  if (gfni_ && count == 1) return KalynaEncryptGfniBlock<kNb>(RoundKeys[0], R, out, in);
  if constexpr (kNb <= 4) {
    if (vector_ && count == 1) return KalynaEncryptOneBlock<kNb>(RoundKeys[0], R, out, in);
  }
  if (vector_) {
    const uint32_t wide = wide_ ? KalynaWideLanesShare<kNb>(count) : 0;
    if (wide != 0) KalynaEncryptWideLanes<kNb>(RoundKeys[0], R, out, in, wide);
    if (wide < count)
      KalynaEncryptLanes<kNb>(RoundKeys[0], R, out + kBlockSize * wide, in + kBlockSize * wide, count - wide);
    return;
  }
  State s, t;
  for (uint32_t i = 0; i < count; ++i) {
    LoadColumns(s, in + kBlockSize * i, kNb);
    EncryptState(s, t);
    StoreColumns(out + kBlockSize * i, s, kNb);
  }
  SecureWipe(s, sizeof s);
  SecureWipe(t, sizeof t);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
  if (gfni_ && count == 1) return KalynaDecryptGfniBlock<kNb>(RoundKeys[0], R, out, in);
  if constexpr (kNb <= 4) {
    if (vector_ && count == 1) return KalynaDecryptOneBlock<kNb>(RoundKeys[0], R, out, in);
  }
  if (vector_) {
    const uint32_t wide = wide_ ? KalynaWideLanesShare<kNb>(count) : 0;
    if (wide != 0) KalynaDecryptWideLanes<kNb>(RoundKeys[0], R, out, in, wide);
    if (wide < count)
      KalynaDecryptLanes<kNb>(RoundKeys[0], R, out + kBlockSize * wide, in + kBlockSize * wide, count - wide);
    return;
  }
  State s, t;
  for (uint32_t i = 0; i < count; ++i) {
    LoadColumns(s, in + kBlockSize * i, kNb);
    DecryptState(s, t);
    StoreColumns(out + kBlockSize * i, s, kNb);
  }
  SecureWipe(s, sizeof s);
  SecureWipe(t, sizeof t);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::PrepareDecryptionKeys() {
  if (gfni_) return KalynaInverseMixGfniBlocks<kNb>(RoundKeys[1], R - 1);
  for (uint32_t i = 1; i < R; ++i) InverseMixKey(RoundKeys[i]);
}

// Kt from the block (nb + nk + 1, 0, ...): +k0, round, ^k1, round, +k0, round.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::ComputeIntermediateKey(const uint64_t* key, State kt) const {
  const uint64_t* k0 = key;
  const uint64_t* k1 = kNk == kNb ? key : key + kNb;
  uint64_t s[1][kNb] = {};
  s[0][0] = kNb + kNk + 1;
  for (uint32_t c = 0; c < kNb; ++c) s[0][c] += k0[c];
  RoundsOn(s, 1);
  for (uint32_t c = 0; c < kNb; ++c) s[0][c] ^= k1[c];
  RoundsOn(s, 1);
  for (uint32_t c = 0; c < kNb; ++c) s[0][c] += k0[c];
  RoundsOn(s, 1);
  std::memcpy(kt, s[0], sizeof s);
  SecureWipe(s, sizeof s);
}

// The even keys do not depend on one another: their inputs are made first
// and each of the two rounds runs on all of them together.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::ExpandEvenRoundKeys(const uint64_t* key, const State kt) {
  constexpr uint32_t kEven = R / 2 + 1;
  uint64_t w[kNk];
  std::memcpy(w, key, sizeof w);
  uint64_t tmv = 0x0001000100010001ull;
  uint64_t u[kEven][kNb], x[kEven][kNb];
  for (uint32_t q = 0; q < kEven; ++q) {
    for (uint32_t c = 0; c < kNb; ++c) u[q][c] = kt[c] + tmv;
    // With a double-length key the even keys alternate between its halves.
    const uint64_t* part = (kNk == kNb || q % 2 == 0) ? w : w + kNb;
    for (uint32_t c = 0; c < kNb; ++c) x[q][c] = part[c] + u[q][c];
    tmv <<= 1;
    if (kNk == kNb || q % 2 == 1) {
      const uint64_t first = w[0];
      for (uint32_t i = 0; i + 1 < kNk; ++i) w[i] = w[i + 1];
      w[kNk - 1] = first;
    }
  }
  RoundsOn(x, kEven);
  for (uint32_t q = 0; q < kEven; ++q)
    for (uint32_t c = 0; c < kNb; ++c) x[q][c] ^= u[q][c];
  RoundsOn(x, kEven);
  for (uint32_t q = 0; q < kEven; ++q)
    for (uint32_t c = 0; c < kNb; ++c) RoundKeys[2 * q][c] = x[q][c] + u[q][c];
  SecureWipe(w, sizeof w);
  SecureWipe(u, sizeof u);
  SecureWipe(x, sizeof x);
}

// Odd key i: key i - 1 as bytes, rotated left by 2nb + 3 bytes.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::ExpandOddRoundKeys() {
  constexpr uint32_t n = kBlockSize, rho = 2 * kNb + 3;
  uint8_t prev[n], next[n];
  for (uint32_t i = 1; i < R; i += 2) {
    StoreColumns(prev, RoundKeys[i - 1], kNb);
    for (uint32_t j = 0; j < n; ++j) next[j] = prev[(j + rho) % n];
    LoadColumns(RoundKeys[i], next, kNb);
  }
  SecureWipe(prev, sizeof prev);
  SecureWipe(next, sizeof next);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
int32_t TDSTU76242014<BB, KB, R>::SetKey(const uint8_t* key, uint32_t keyBits, uint32_t direction) {
  if (keyBits != KB) return kBadLength;
  direction_ = static_cast<uint8_t>(direction);
  uint64_t words[kNk];
  State kt;
  LoadColumns(words, key, kNk);
  ComputeIntermediateKey(words, kt);
  ExpandEvenRoundKeys(words, kt);
  ExpandOddRoundKeys();
  SecureWipe(words, sizeof words);
  SecureWipe(kt, sizeof kt);
  return kOk;
}

template class TDSTU76242014<128, 128, 10>;
template class TDSTU76242014<128, 256, 14>;
template class TDSTU76242014<256, 256, 14>;
template class TDSTU76242014<256, 512, 18>;
template class TDSTU76242014<512, 512, 18>;

}  // namespace cryptolib
