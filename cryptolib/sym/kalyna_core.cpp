/*
 * Runs a block cipher whose state is a row of 64-bit columns, one table lookup per byte, and
 * builds its round keys. SetKey derives an intermediate key, uses it to make the even round keys,
 * then copies each odd key out of the even one before it. Bulk calls pass each block through the
 * member Block, which the single-block operations change in place. Decryption needs
 * PrepareDecryptionKeys run once after SetKey, since its rounds expect transformed middle keys.
 */
#include "cryptolib/sym/kalyna_core.h"

#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/kalyna_tables.h"

namespace cryptolib {

namespace {

inline uint8_t Row(uint64_t column, uint32_t r) { return static_cast<uint8_t>(column >> (8 * r)); }

inline void LoadColumns(uint64_t* words, const uint8_t* bytes, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) {
    uint64_t w = 0;
    // Assembling by shifts puts byte r in bits 8r to 8r + 7 whatever the host's byte order: bytes
    // 01 02 followed by zeros give 0x0201.
    for (uint32_t r = 0; r < 8; ++r) w |= uint64_t(bytes[8 * c + r]) << (8 * r);
    words[c] = w;
  }
}

inline void StoreColumns(uint8_t* bytes, const uint64_t* words, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c)
    for (uint32_t r = 0; r < 8; ++r) bytes[8 * c + r] = Row(words[c], r);
}

}  // namespace

template <uint32_t BB, uint32_t KB, uint32_t R>
TDSTU76242014<BB, KB, R>::~TDSTU76242014() {
  SecureWipe(Block, sizeof Block);
  SecureWipe(RoundKeys, sizeof RoundKeys);
}

// Row r moves by floor(r * nb / 8) columns.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::TableRound(const State in, State out) {
  const TRoundTables& t = kKalynaRoundTables;
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
    // The product is taken before the division, so the shift rounds down: with kNb = 4 and r = 5
    // it is 20 / 8 = 2, and column 1 reads column (1 + 4 - 2) % 4 = 3. Several input columns feed
    // each output, so in and out must be different arrays.
    for (uint32_t r = 0; r < 8; ++r) v ^= t[r][Row(in[(j + kNb - r * kNb / 8) % kNb], r)];
    out[j] = v;
  }
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::InverseTableRound(const State in, State out) {
  const TRoundTables& t = kKalynaInverseRoundTables;
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
    for (uint32_t r = 0; r < 8; ++r) v ^= t[r][Row(in[(j + r * kNb / 8) % kNb], r)];
    out[j] = v;
  }
}

// Inverse column mixing alone: the forward S-box cancels the inverse S-box
// folded into the inverse tables.
template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::InverseMix(State s) {
  const TRoundTables& t = kKalynaInverseRoundTables;
  // Each new column depends on its own old value alone, which is why this can work in place where
  // the table rounds cannot.
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
    for (uint32_t r = 0; r < 8; ++r) v ^= t[r][kKalynaSBoxes[r % 4][Row(s[j], r)]];
    s[j] = v;
  }
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::EncryptBlock() {
  State t;
  // The first and last keys are added modulo 2^64 column by column, with no carry between columns;
  // the keys between are XORed.
  for (uint32_t c = 0; c < kNb; ++c) Block[c] += RoundKeys[0][c];
  for (uint32_t i = 1; i < R; ++i) {
    TableRound(Block, t);
    for (uint32_t c = 0; c < kNb; ++c) Block[c] = t[c] ^ RoundKeys[i][c];
  }
  TableRound(Block, t);
  for (uint32_t c = 0; c < kNb; ++c) Block[c] = t[c] + RoundKeys[R][c];
  SecureWipe(t, sizeof t);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::DecryptBlock() {
  State t;
  for (uint32_t c = 0; c < kNb; ++c) Block[c] -= RoundKeys[R][c];
  // Encryption mixes columns in its last round too, so that mixing is undone here before the first
  // inverse S-box.
  InverseMix(Block);
  for (uint32_t i = R - 1; i >= 1; --i) {
    InverseTableRound(Block, t);
    for (uint32_t c = 0; c < kNb; ++c) Block[c] = t[c] ^ RoundKeys[i][c];
  }
  // The last step uses the plain inverse S-boxes: InverseMix and the R - 1 table rounds have
  // already undone all R mixings.
  for (uint32_t j = 0; j < kNb; ++j) {
    uint64_t v = 0;
    for (uint32_t r = 0; r < 8; ++r)
      v |= uint64_t(kKalynaInverseSBoxes[r % 4][Row(Block[(j + r * kNb / 8) % kNb], r)]) << (8 * r);
    t[j] = v;
  }
  for (uint32_t c = 0; c < kNb; ++c) Block[c] = t[c] - RoundKeys[0][c];
  SecureWipe(t, sizeof t);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::RunBlocks(void (TDSTU76242014::*op)(), uint8_t* out, const uint8_t* in, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // The whole block is read before anything is stored, so out may equal in.
    LoadColumns(Block, in + kBlockSize * i, kNb);
    (this->*op)();
    StoreColumns(out + kBlockSize * i, Block, kNb);
  }
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
  RunBlocks(&TDSTU76242014::EncryptBlock, out, in, count);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
  RunBlocks(&TDSTU76242014::DecryptBlock, out, in, count);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
void TDSTU76242014<BB, KB, R>::PrepareDecryptionKeys() {
  // Mixing is linear over XOR, so a key XORed after the inverse mixing must itself be inverse
  // mixed. Keys 0 and R are subtracted outside the rounds and stay as they are; a second call
  // would spoil the rest.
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
    // Each 16-bit group holds a single bit that moves up once per even key; at R = 18 the tenth
    // key uses 0x0200, so no bit crosses into the next group.
    tmv <<= 1;
    // A double-length key rotates by one word only after both halves have served: keys 0 and 2
    // share one rotation, 4 and 6 the next.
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
    // For kNb = 2, rho is 7: next[0] takes prev[7] and next[15] wraps to prev[6].
    for (uint32_t j = 0; j < n; ++j) next[j] = prev[(j + rho) % n];
    LoadColumns(RoundKeys[i], next, kNb);
  }
  SecureWipe(prev, sizeof prev);
  SecureWipe(next, sizeof next);
}

template <uint32_t BB, uint32_t KB, uint32_t R>
int32_t TDSTU76242014<BB, KB, R>::SetKey(const uint8_t* key, uint32_t keyBits, uint32_t direction) {
  // A wrong length returns before any state changes, so an earlier schedule survives.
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
