/*
 * Runs 8-byte blocks through DES, or through three DES passes, and recognises keys of the weak
 * set. Compile-time code folds the standard's tables into byte-indexed lookups; at run time a
 * block takes the initial permutation, sixteen rounds per pass and the final permutation.
 * ExpandDesKey settles the direction by the order in which it stores round keys, so the block code
 * is the same both ways. SetKey has to succeed before blocks are processed, and since the halves
 * live in work_, one object cannot serve two threads at once.
 */
#include "cryptolib/sym/des/des_core.h"

#include <array>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {
namespace {

// FIPS 46-3 tables; positions count from 1 at the most significant bit.
constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The first 28 entries fill C and the last 28 fill D. Multiples of 8, the parity bits, do not
// occur, which is why parity has no effect on a schedule.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries lie in C (1 to 28) and the last 24 in D (29 to 56), so S-boxes 1 to 4 take
// key bits from C and 5 to 8 from D.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The shifts add up to 28, so C and D are back at their starting position after round 16.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7,  2,  13, 12, 0, 5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4,  2,  11, 6,  7,  12, 0, 5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4, 2,  8,  13, 7, 0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9, 8,  15, 3,  0, 11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8, 11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5, 3,  15, 13, 0,  14, 9, 14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6, 4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2, 13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8, 0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3, 8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5, 10, 6,  1,  13, 0, 11, 7, 4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7, 1, 15, 13, 8,  10, 3,
     7,  4,  12, 5, 6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2, 0, 6,  10, 13,
     15, 3,  5,  8, 2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5, 6,  11}};

// A row holding some value twice must lack another, which leaves a bit of seen clear and stops the
// build.
constexpr bool SBoxRowsArePermutations() {
  for (const auto& box : kSBoxes)
    for (int row = 0; row < 4; ++row) {
      uint32_t seen = 0;
      for (int c = 0; c < 16; ++c) seen |= 1u << box[16 * row + c];
      if (seen != 0xFFFF) return false;
    }
  return true;
}
static_assert(SBoxRowsArePermutations());

// n must be 1 to 31 in both rotations: 0 would shift a 32-bit value by 32, which is undefined.
constexpr uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
constexpr uint32_t Rotr(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

// SPn[y]: S-box n on the six bits of y, then P, rotated left by one.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSpTables() {
  std::array<std::array<uint32_t, 256>, 8> sp{};
  for (int n = 0; n < 8; ++n)
    for (int y = 0; y < 64; ++y) {
      // The outer two of the six bits pick the row, the middle four the column. For n = 0 and y =
      // 27 (011011) that is row 1, column 13, value 5, placed as 0x50000000 by the shift below.
      const int row = ((y >> 4) & 2) | (y & 1);
      const int col = (y >> 1) & 0xF;
      const uint32_t s = uint32_t(kSBoxes[n][16 * row + col]) << (28 - 4 * n);
      uint32_t p = 0;
      for (int i = 0; i < 32; ++i)
        if ((s >> (32 - kP[i])) & 1) p |= 1u << (31 - i);
      const uint32_t v = Rotl(p, 1);
      // F indexes with whole bytes whose top two bits are neighbouring data bits, so the 64 values
      // are stored four times and those bits make no difference.
      for (int k = 0; k < 4; ++k) sp[n][y + 64 * k] = v;
    }
  return sp;
}
constexpr auto kSP = MakeSpTables();

// Bit permutations of a 64-bit block as eight per-byte lookup tables.
using PermTable = std::array<std::array<uint64_t, 256>, 8>;
// Each output bit is entered under every value of its source byte that has the source bit set.
// With kIP[0] = 58, input bit 57 is mask 0x40 of byte 7, so t[7][v] gets bit 63 for each v
// containing 0x40.
constexpr PermTable MakePermTable(const uint8_t (&map)[64]) {
  PermTable t{};
  for (int out = 0; out < 64; ++out) {
    const int in = map[out] - 1;  // input bit index from the most significant
    for (int v = 0; v < 256; ++v)
      if ((v >> (7 - in % 8)) & 1) t[in / 8][v] |= uint64_t(1) << (63 - out);
  }
  return t;
}
// If map sends input position p to output i + 1, the inverse at p - 1 holds i + 1: kIP[39] = 1
// gives inv[0] = 40.
constexpr std::array<uint8_t, 64> InverseOf(const uint8_t (&map)[64]) {
  std::array<uint8_t, 64> inv{};
  for (int i = 0; i < 64; ++i) inv[map[i] - 1] = static_cast<uint8_t>(i + 1);
  return inv;
}
// Wraps a plain array because a function cannot return one, and MakePermTable takes a reference to
// uint8_t[64], which std::array does not bind to.
struct FinalMap {
  uint8_t v[64];
};
constexpr FinalMap MakeFinalMap() {
  FinalMap m{};
  const auto inv = InverseOf(kIP);
  for (int i = 0; i < 64; ++i) m.v[i] = inv[i];
  return m;
}
constexpr FinalMap kFP = MakeFinalMap();
constexpr PermTable kIPTable = MakePermTable(kIP);
constexpr PermTable kFPTable = MakePermTable(kFP.v);

uint64_t Permute(const PermTable& t, const uint8_t* in) {
  uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r |= t[i][in[i]];
  return r;
}

// x is a half R rotated left by one, so the low six bits of its bytes are R4-R9, R12-R17 and so
// on: the expanded inputs of S-boxes 2, 4, 6 and 8. Rotating right by 4 brings R32, R1-R5 and the
// other odd-numbered groups into the same places. The tables already include P and the rotation,
// so the result can be XORed straight into the other rotated half.
inline uint32_t F(uint32_t x, uint32_t ka, uint32_t kb) {
  const uint32_t w = Rotr(x, 4) ^ ka;
  const uint32_t v = x ^ kb;
  return kSP[0][w >> 24] ^ kSP[2][(w >> 16) & 0xFF] ^ kSP[4][(w >> 8) & 0xFF] ^ kSP[6][w & 0xFF] ^
         kSP[1][v >> 24] ^ kSP[3][(v >> 16) & 0xFF] ^ kSP[5][(v >> 8) & 0xFF] ^ kSP[7][v & 0xFF];
}

// The 64 keys whose schedule halves C and D each repeat one 4-bit pattern.
constexpr std::array<std::array<uint8_t, 8>, 64> MakeWeakKeys() {
  // This set is closed under rotation, and 28 bits hold seven whole patterns, so rotating C or D
  // only moves it to another member. The state repeats every four positions, giving at most four
  // different round keys.
  constexpr uint8_t patterns[8] = {0x0, 0xF, 0x5, 0xA, 0x3, 0x6, 0xC, 0x9};
  std::array<std::array<uint8_t, 8>, 64> keys{};
  for (int c = 0; c < 8; ++c)
    for (int d = 0; d < 8; ++d) {
      uint64_t cd = 0;  // 56 bits, C first
      for (int i = 0; i < 7; ++i) cd = (cd << 4) | patterns[c];
      for (int i = 0; i < 7; ++i) cd = (cd << 4) | patterns[d];
      std::array<uint8_t, 8> key{};
      // Runs PC1 backwards, putting each bit of C and D at the key position it is read from.
      // Parity positions stay 0 until the next loop.
      for (int i = 0; i < 56; ++i)
        if ((cd >> (55 - i)) & 1) {
          const int bit = kPC1[i] - 1;
          key[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
      for (auto& b : key) {
        int ones = 0;
        for (int k = 1; k < 8; ++k) ones += (b >> k) & 1;
        // Sets odd parity: seven zero bits give 0x01, seven ones give 0xFE. IsDesWeakKey brings
        // its input to the same form, without which memcmp would miss keys with other parity.
        b = static_cast<uint8_t>((b & 0xFE) | ((ones & 1) ? 0 : 1));
      }
      keys[8 * c + d] = key;
    }
  return keys;
}
constexpr auto kWeakKeys = MakeWeakKeys();
static_assert(kWeakKeys[0][0] == 0x01 && kWeakKeys[0][7] == 0x01);

}  // namespace

void ExpandDesKey(uint32_t* schedule, const uint8_t* key, uint32_t direction) {
  uint32_t c = 0, d = 0;
  for (int i = 0; i < 28; ++i) {
    // Table positions count from 1 at the top bit of key[0], so position 57 is index 56, the top
    // bit of key[7].
    const int b = kPC1[i] - 1, e = kPC1[i + 28] - 1;
    c = (c << 1) | ((key[b / 8] >> (7 - b % 8)) & 1);
    d = (d << 1) | ((key[e / 8] >> (7 - e % 8)) & 1);
  }
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // The halves sit in the low 28 bits; the mask drops the bit pushed past them, which c >> 27
      // has already brought round.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const uint64_t cd = (uint64_t(c) << 28) | d;
    uint32_t groups[8] = {};
    for (int i = 0; i < 48; ++i) {
      const uint32_t bit = (cd >> (56 - kPC2[i])) & 1;
      groups[i / 6] = (groups[i / 6] << 1) | bit;
    }
    // Decryption is the same rounds with the keys reversed: round 0 goes to slot 15.
    const int slot = (direction & 0xFF) ? round : 15 - round;
    // Odd-numbered S-box groups go in the first word and even-numbered ones in the second,
    // matching ka and kb in F. Each six-bit group leaves the top two bits of its byte zero.
    schedule[2 * slot] = (groups[0] << 24) | (groups[2] << 16) | (groups[4] << 8) | groups[6];
    schedule[2 * slot + 1] = (groups[1] << 24) | (groups[3] << 16) | (groups[5] << 8) | groups[7];
  }
  c = d = 0;
}

void DesRounds(uint32_t& first, uint32_t& second, const uint32_t* k) {
  uint32_t l = first, r = second;
  for (int i = 0; i < 16; i += 2) {
    // The halves take turns being updated instead of being swapped, so each pass of the loop is
    // two rounds and uses four schedule words.
    l ^= F(r, k[2 * i], k[2 * i + 1]);
    r ^= F(l, k[2 * i + 2], k[2 * i + 3]);
  }
  first = l;
  second = r;
}

bool IsDesWeakKey(const uint8_t* key) {
  uint8_t k[8];
  for (int i = 0; i < 8; ++i) {
    int ones = 0;
    for (int b = 1; b < 8; ++b) ones += (key[i] >> b) & 1;
    k[i] = static_cast<uint8_t>((key[i] & 0xFE) | ((ones & 1) ? 0 : 1));
  }
  // The scan goes through all entries even after a match, and leaves by a single path that wipes
  // the key copy.
  bool weak = false;
  for (const auto& entry : kWeakKeys)
    if (std::memcmp(entry.data(), k, 8) == 0) weak = true;
  SecureWipe(k, sizeof k);
  return weak;
}

void DesInitialPermutation(const uint8_t* in, uint32_t& left, uint32_t& right) {
  const uint64_t v = Permute(kIPTable, in);
  left = Rotl(static_cast<uint32_t>(v >> 32), 1);
  right = Rotl(static_cast<uint32_t>(v), 1);
}

void DesFinalPermutation(uint32_t left, uint32_t right, uint8_t* out) {
  uint8_t pre[8];
  // The rotation must be undone first, as kFPTable expects the halves in standard bit order, most
  // significant byte first.
  const uint32_t l = Rotr(left, 1), r = Rotr(right, 1);
  for (int i = 0; i < 4; ++i) {
    pre[i] = static_cast<uint8_t>(l >> (24 - 8 * i));
    pre[4 + i] = static_cast<uint8_t>(r >> (24 - 8 * i));
  }
  const uint64_t v = Permute(kFPTable, pre);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

CDes::~CDes() {
  SecureWipe(schedule_, sizeof schedule_);
  SecureWipe(work_, sizeof work_);
}

int32_t CDes::SetKey(const uint8_t* key, uint32_t bits, uint32_t direction) {
  if (bits != 64) return kKeySizeNotOffered;
  ExpandDesKey(schedule_, key, direction);
  return kOk;
}

void CDes::CryptBlock(const uint8_t* in, uint8_t* out) {
  DesInitialPermutation(in, work_[0], work_[1]);
  DesRounds(work_[0], work_[1], schedule_);
  // The halves go in swapped, R16 before L16, as DES requires; this makes the reversed schedule
  // undo the encryption. All of in is read before out is written, so the two may be the same
  // buffer.
  DesFinalPermutation(work_[1], work_[0], out);
}

void CDes::EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) CryptBlock(in + 8 * i, out + 8 * i);
}

// Only the three schedules are wiped here; work_ belongs to CDes, whose destructor runs next and
// clears it.
CTripleDes::~CTripleDes() {
  SecureWipe(scheduleA_, sizeof scheduleA_);
  SecureWipe(scheduleB_, sizeof scheduleB_);
  SecureWipe(scheduleC_, sizeof scheduleC_);
}

int32_t CTripleDes::SetKey(const uint8_t* key, uint32_t bits, uint32_t direction) {
  // Checked before anything is written, so a refused length leaves the previous key in force.
  if (bits != 128 && bits != 192) return kKeySizeNotOffered;
  const bool encrypt = (direction & 0xFF) != 0;
  const uint8_t* k1 = key;
  const uint8_t* k2 = key + 8;
  // With 128 bits the first key is used again and nothing past key + 15 is read.
  const uint8_t* k3 = bits == 192 ? key + 16 : key;
  if (encrypt) {
    // Encrypts with k1, decrypts with k2, encrypts with k3; the other branch undoes these in
    // reverse order. If k1 equals k2 the first two passes cancel, leaving single DES under k3.
    ExpandDesKey(scheduleA_, k1, 1);
    ExpandDesKey(scheduleB_, k2, 0);
    ExpandDesKey(scheduleC_, k3, 1);
  } else {
    ExpandDesKey(scheduleA_, k3, 0);
    ExpandDesKey(scheduleB_, k2, 1);
    ExpandDesKey(scheduleC_, k1, 0);
  }
  keyBits_ = bits;
  keyBytes_ = bits / 8;
  return kOk;
}

void CTripleDes::CryptBlock(const uint8_t* in, uint8_t* out) {
  uint32_t& l = work_[0];
  uint32_t& r = work_[1];
  DesInitialPermutation(in, l, r);
  DesRounds(l, r, scheduleA_);
  // Between passes the final and initial permutations would cancel, leaving just the swap of
  // halves, which is done by exchanging the arguments. After the third pass l is L16 and r is R16
  // again.
  DesRounds(r, l, scheduleB_);
  DesRounds(l, r, scheduleC_);
  DesFinalPermutation(r, l, out);
}

void CTripleDes::EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) CryptBlock(in + 8 * i, out + 8 * i);
}

}  // namespace cryptolib
