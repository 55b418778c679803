#include "cryptolib/sym/kalyna/kalyna_core.h"

#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/secure_wipe.h"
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
  State t;
  EncryptState(Block, t);
  SecureWipe(t, sizeof t);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::DecryptBlock() {
  State t;
  DecryptState(Block, t);
  SecureWipe(t, sizeof t);
}

// The working state is wiped once per call rather than once per block.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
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
  for (uint32_t i = 1; i < R; ++i) InverseMix(RoundKeys[i]);
}

// Kt from the block (nb + nk + 1, 0, ...): +k0, round, ^k1, round, +k0, round.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::ComputeIntermediateKey(const uint64_t* key, State kt) const {
  const uint64_t* k0 = key;
  const uint64_t* k1 = kNk == kNb ? key : key + kNb;
  State s = {}, t;
  s[0] = kNb + kNk + 1;
  for (uint32_t c = 0; c < kNb; ++c) s[c] += k0[c];
  TableRound(s, t);
  for (uint32_t c = 0; c < kNb; ++c) t[c] ^= k1[c];
  TableRound(t, s);
  for (uint32_t c = 0; c < kNb; ++c) s[c] += k0[c];
  TableRound(s, kt);
  SecureWipe(s, sizeof s);
  SecureWipe(t, sizeof t);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::ExpandEvenRoundKeys(const uint64_t* key, const State kt) {
  uint64_t w[kNk];
  std::memcpy(w, key, sizeof w);
  uint64_t tmv = 0x0001000100010001ull;
  State u, x, y;
  for (uint32_t e = 0; e <= R; e += 2) {
    for (uint32_t c = 0; c < kNb; ++c) u[c] = kt[c] + tmv;
    // With a double-length key the even keys alternate between its halves.
    const uint64_t* part = (kNk == kNb || (e / 2) % 2 == 0) ? w : w + kNb;
    for (uint32_t c = 0; c < kNb; ++c) x[c] = part[c] + u[c];
    TableRound(x, y);
    for (uint32_t c = 0; c < kNb; ++c) y[c] ^= u[c];
    TableRound(y, x);
    for (uint32_t c = 0; c < kNb; ++c) RoundKeys[e][c] = x[c] + u[c];
    tmv <<= 1;
    if (kNk == kNb || (e / 2) % 2 == 1) {
      const uint64_t first = w[0];
      for (uint32_t i = 0; i + 1 < kNk; ++i) w[i] = w[i + 1];
      w[kNk - 1] = first;
    }
  }
  SecureWipe(w, sizeof w);
  SecureWipe(u, sizeof u);
  SecureWipe(x, sizeof x);
  SecureWipe(y, sizeof y);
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
