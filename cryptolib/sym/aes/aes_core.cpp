/*
 * Expands AES keys and runs the cipher's rounds on little-endian column words, with S-boxes and
 * round tables that are computed at compile time. ExpandKeyWords must fill roundKeys_ before a
 * block operation; decryption also needs one PrepareDecryptionKeys call, which overwrites the
 * encryption keys in place. The round methods then follow form_, either to the GFNI or
 * vector-permute kernels or to the table rounds, which work in place on block_. The GHASH key
 * table and the parameter store stand apart from this path.
 */
#include "cryptolib/sym/aes/aes_core.h"

#include <array>
#include <cstdlib>
#include <new>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/aes/aes_gfni.h"
#include "cryptolib/sym/aes/aes_vperm.h"

namespace cryptolib {
namespace {

// Shift-and-add product in GF(2^8): a doubles each turn, folding an overflowing bit back as 0x1B.
// GfMul(0x80, 2) turns a into 0x1B, then adds it once. It branches on its operands, so it serves
// only the compile-time tables here.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

constexpr std::array<uint8_t, 256> MakeSbox() {
  // Inverses through powers of the generator 3.
  std::array<uint8_t, 256> exp{}, log{};
  uint8_t v = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = v;
    // The powers 0 to 254 of 3 reach each nonzero byte once. Zero is no power, so log[0] means
    // nothing and the next loop treats x = 0 apart.
    log[v] = static_cast<uint8_t>(i);
    v = GfMul(v, 3);
  }
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    // The inverse of 3^k is 3^(255-k). The modulo matters for x = 1, whose log is 0: it gives
    // exp[0] = 1 instead of exp[255], which is not filled.
    uint8_t b = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    uint8_t r = b;
    // XORs b with its four left rotations, the linear part of the affine map. For x = 1 this gives
    // 0x1F, and 0x1F ^ 0x63 = 0x7C.
    for (int i = 0; i < 4; ++i) {
      b = static_cast<uint8_t>((b << 1) | (b >> 7));
      r ^= b;
    }
    s[x] = static_cast<uint8_t>(r ^ 0x63);
  }
  return s;
}

// Works because s is a permutation: each slot of r is written exactly once.
constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256>& s) {
  std::array<uint8_t, 256> r{};
  for (int x = 0; x < 256; ++x) r[s[x]] = static_cast<uint8_t>(x);
  return r;
}

constexpr auto kSbox = MakeSbox();
constexpr auto kInvSbox = Invert(kSbox);
// Breaks the build if the field arithmetic or the affine step goes wrong.
static_assert(kSbox[0] == 0x63 && kSbox[1] == 0x7C && kSbox[0x53] == 0xED);

// Row 0 sits in the lowest byte, matching the words LoadLe32 yields.
constexpr uint32_t Column(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t(a) | (uint32_t(b) << 8) | (uint32_t(c) << 16) | (uint32_t(d) << 24);
}
// Zero is handled apart because shifting a 32-bit value by 32 is undefined, and the table builders
// do pass 8 * 0.
constexpr uint32_t Rotl(uint32_t v, int n) { return n == 0 ? v : (v << n) | (v >> (32 - n)); }

using Table = std::array<uint32_t, 256>;

// Merges SubBytes and MixColumns: t[0][x] is the column that a row 0 byte contributes, and t[k] is
// the same column rotated for row k. For x = 0, s is 0x63 and the entry is 0xA56363C6.
constexpr std::array<Table, 4> MakeEncTables() {
  std::array<Table, 4> t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kSbox[x];
    const uint32_t col = Column(GfMul(s, 2), s, s, GfMul(s, 3));
    for (int k = 0; k < 4; ++k) t[k][x] = Rotl(col, 8 * k);
  }
  return t;
}
// Substitutes first and mixes afterwards, so the middle round keys must have gone through the same
// inverse mixing; PrepareDecryptionKeys does that.
constexpr std::array<Table, 4> MakeDecTables() {
  std::array<Table, 4> t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kInvSbox[x];
    const uint32_t col = Column(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11));
    for (int k = 0; k < 4; ++k) t[k][x] = Rotl(col, 8 * k);
  }
  return t;
}
// Substitution without mixing, each result already shifted to its row: what the last round and
// TableSubWord need.
constexpr std::array<Table, 4> MakeByteTables(const std::array<uint8_t, 256>& box) {
  std::array<Table, 4> t{};
  for (int x = 0; x < 256; ++x)
    for (int k = 0; k < 4; ++k) t[k][x] = uint32_t(box[x]) << (8 * k);
  return t;
}

constexpr auto kTe = MakeEncTables();
constexpr auto kTd = MakeDecTables();
constexpr auto kSb = MakeByteTables(kSbox);
constexpr auto kSi = MakeByteTables(kInvSbox);
// Powers of 2 in GF(2^8), so 128 is followed by 0x1B = 27. AES-128 uses all ten (i / nk reaches
// 10); longer keys use fewer.
constexpr uint32_t kRcon[10] = {1, 2, 4, 8, 16, 32, 64, 128, 27, 54};

inline uint32_t B0(uint32_t w) { return w & 0xFF; }
inline uint32_t B1(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t B2(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t B3(uint32_t w) { return w >> 24; }

using bytes::LoadLe32;
using bytes::StoreLe32;

// SubWord on the tables, where no vector-permute S-box runs.
uint32_t TableSubWord(uint32_t t) { return kSb[0][B0(t)] ^ kSb[1][B1(t)] ^ kSb[2][B2(t)] ^ kSb[3][B3(t)]; }

// Each byte of a column word times 2 in GF(2^8), by shifts and masks.
inline uint32_t TimesTwo(uint32_t w) { return ((w & 0x7F7F7F7Fu) << 1) ^ (((w >> 7) & 0x01010101u) * 0x1Bu); }

}  // namespace

bool AesSoftwareFormAvailable(AesSoftwareForm form) {
  switch (form) {
    case AesSoftwareForm::kGfni: return AesGfniInUse();
    case AesSoftwareForm::kVectorPermute: return AesVpermInUse();
    case AesSoftwareForm::kTables: return true;
  }
  return false;
}

AesSoftwareForm AesFastestSoftwareForm() {
  static const AesSoftwareForm fastest = AesGfniInUse()    ? AesSoftwareForm::kGfni
                                         : AesVpermInUse() ? AesSoftwareForm::kVectorPermute
                                                           : AesSoftwareForm::kTables;
  return fastest;
}

bool CAesImpl::UseForm(AesSoftwareForm form) {
  // The dispatchers below trust form_ without checking again, so an unavailable form must not get
  // in.
  if (!AesSoftwareFormAvailable(form)) return false;
  form_ = form;
  return true;
}

CAesImpl::~CAesImpl() {
  SecureWipe(block_, sizeof block_);
  SecureWipe(work_, sizeof work_);
  SecureWipe(roundKeys_, sizeof roundKeys_);
  if (paramBytes_ != nullptr) {
    // The wipe has to come before delete[], while the buffer is still owned.
    SecureWipe(paramBytes_, static_cast<std::size_t>(paramBytesLength_));
    delete[] paramBytes_;
  }
}

void CAesImpl::ExpandKeyWords(const uint8_t* key, uint32_t nk, uint32_t rounds) {
  uint32_t (*subWord)(uint32_t) = form_ == AesSoftwareForm::kGfni             ? &AesGfniSubWord
                                  : form_ == AesSoftwareForm::kVectorPermute ? &AesVpermSubWord
                                                                             : &TableSubWord;
  uint32_t* w = roundKeys_;
  for (uint32_t i = 0; i < nk; ++i) w[i] = LoadLe32(key + 4 * i);
  // One four-word key per round plus the initial one. Fourteen rounds give 60 words, the full size
  // of roundKeys_.
  const uint32_t total = 4 * (rounds + 1);
  for (uint32_t i = nk; i < total; ++i) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      // With row 0 in the low byte, RotWord becomes a right rotation by 8 and the round constant
      // lands in the low byte. For nk = 4, word 4 takes kRcon[0].
      t = subWord(bytes::Rotr(t, 8)) ^ kRcon[i / nk - 1];
    } else if (nk == 8 && i % 8 == 4) {
      // Only 256-bit keys get this extra substitution halfway between two constants, at words 12,
      // 20 and so on, with no rotation.
      t = subWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
}

// InvMixColumns of every middle key word, computed rather than looked up:
// 14a_r + 11a_{r+1} + 13a_{r+2} + 9a_{r+3} in each column.
void CAesImpl::PrepareDecryptionKeys(uint32_t rounds) {
  // The first and last round keys stay as they are, since no column mixing lies next to them: for
  // ten rounds, words 4 to 39 of 44 change.
  for (uint32_t i = 4; i < 4 * rounds; ++i) {
    const uint32_t w = roundKeys_[i];
    const uint32_t w2 = TimesTwo(w), w4 = TimesTwo(w2), w8 = TimesTwo(w4);
    const uint32_t w9 = w8 ^ w, w11 = w8 ^ w2 ^ w, w13 = w8 ^ w4 ^ w, w14 = w8 ^ w4 ^ w2;
    // Each right rotation by 8 brings the next row's byte into place, so one word operation mixes
    // all four rows at once.
    roundKeys_[i] = w14 ^ bytes::Rotr(w11, 8) ^ bytes::Rotr(w13, 16) ^ bytes::Rotr(w9, 24);
  }
}

void CAesImpl::EncryptRounds(uint32_t rounds) {
  // The table rounds already work on block_; going through EncryptEcbRounds would make memcpy copy
  // block_ onto itself, which it does not allow.
  if (form_ == AesSoftwareForm::kTables) EncryptBlockTable(rounds);
  else EncryptEcbRounds(rounds, block_, block_, 1);
}

void CAesImpl::DecryptRounds(uint32_t rounds) {
  if (form_ == AesSoftwareForm::kTables) DecryptBlockTable(rounds);
  else DecryptEcbRounds(rounds, block_, block_, 1);
}

void CAesImpl::EncryptEcbRounds(uint32_t rounds, uint8_t* out, const uint8_t* in, uint32_t count) {
  switch (form_) {
    // The kernels take in before out, the reverse of this method's own order.
    case AesSoftwareForm::kGfni: return AesGfniEncryptEcb(roundKeys_, rounds, in, out, count);
    case AesSoftwareForm::kVectorPermute: return AesVpermEncryptEcb(roundKeys_, rounds, in, out, count);
    case AesSoftwareForm::kTables: break;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Copying through block_ lets out equal in. It also means the table form overwrites block_,
    // leaving the last output block there.
    std::memcpy(block_, in + 16 * i, 16);
    EncryptBlockTable(rounds);
    std::memcpy(out + 16 * i, block_, 16);
  }
}

// Expects keys already converted by PrepareDecryptionKeys, whichever form runs.
void CAesImpl::DecryptEcbRounds(uint32_t rounds, uint8_t* out, const uint8_t* in, uint32_t count) {
  switch (form_) {
    case AesSoftwareForm::kGfni: return AesGfniDecryptEcb(roundKeys_, rounds, in, out, count);
    case AesSoftwareForm::kVectorPermute: return AesVpermDecryptEcb(roundKeys_, rounds, in, out, count);
    case AesSoftwareForm::kTables: break;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(block_, in + 16 * i, 16);
    DecryptBlockTable(rounds);
    std::memcpy(out + 16 * i, block_, 16);
  }
}

void CAesImpl::EncryptBlockTable(uint32_t rounds) {
  const uint32_t* w = roundKeys_;
  uint32_t s0 = LoadLe32(block_) ^ w[0], s1 = LoadLe32(block_ + 4) ^ w[1];
  uint32_t s2 = LoadLe32(block_ + 8) ^ w[2], s3 = LoadLe32(block_ + 12) ^ w[3];
  for (uint32_t r = 1; r < rounds; ++r) {
    w += 4;
    // ShiftRows is in the choice of columns: row k of column c comes from column c + k, modulo 4.
    // The t values are needed because each new column reads all four old ones.
    const uint32_t t0 = kTe[0][B0(s0)] ^ kTe[1][B1(s1)] ^ kTe[2][B2(s2)] ^ kTe[3][B3(s3)] ^ w[0];
    const uint32_t t1 = kTe[0][B0(s1)] ^ kTe[1][B1(s2)] ^ kTe[2][B2(s3)] ^ kTe[3][B3(s0)] ^ w[1];
    const uint32_t t2 = kTe[0][B0(s2)] ^ kTe[1][B1(s3)] ^ kTe[2][B2(s0)] ^ kTe[3][B3(s1)] ^ w[2];
    const uint32_t t3 = kTe[0][B0(s3)] ^ kTe[1][B1(s0)] ^ kTe[2][B2(s1)] ^ kTe[3][B3(s2)] ^ w[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  // The last round has no MixColumns, hence the kSb tables.
  w += 4;
  StoreLe32(block_, kSb[0][B0(s0)] ^ kSb[1][B1(s1)] ^ kSb[2][B2(s2)] ^ kSb[3][B3(s3)] ^ w[0]);
  StoreLe32(block_ + 4, kSb[0][B0(s1)] ^ kSb[1][B1(s2)] ^ kSb[2][B2(s3)] ^ kSb[3][B3(s0)] ^ w[1]);
  StoreLe32(block_ + 8, kSb[0][B0(s2)] ^ kSb[1][B1(s3)] ^ kSb[2][B2(s0)] ^ kSb[3][B3(s1)] ^ w[2]);
  StoreLe32(block_ + 12, kSb[0][B0(s3)] ^ kSb[1][B1(s0)] ^ kSb[2][B2(s1)] ^ kSb[3][B3(s2)] ^ w[3]);
}

void CAesImpl::DecryptBlockTable(uint32_t rounds) {
  const uint32_t* w = roundKeys_ + 4 * rounds;
  uint32_t s0 = LoadLe32(block_) ^ w[0], s1 = LoadLe32(block_ + 4) ^ w[1];
  uint32_t s2 = LoadLe32(block_ + 8) ^ w[2], s3 = LoadLe32(block_ + 12) ^ w[3];
  // r is unsigned, so rounds must be at least 1; with 0, rounds - 1 would wrap. CAes passes
  // KeyBits / 32 + 6.
  for (uint32_t r = rounds - 1; r >= 1; --r) {
    w -= 4;
    // Inverse ShiftRows runs the other way: row 1 of column 0 comes from column 3.
    const uint32_t t0 = kTd[0][B0(s0)] ^ kTd[1][B1(s3)] ^ kTd[2][B2(s2)] ^ kTd[3][B3(s1)] ^ w[0];
    const uint32_t t1 = kTd[0][B0(s1)] ^ kTd[1][B1(s0)] ^ kTd[2][B2(s3)] ^ kTd[3][B3(s2)] ^ w[1];
    const uint32_t t2 = kTd[0][B0(s2)] ^ kTd[1][B1(s1)] ^ kTd[2][B2(s0)] ^ kTd[3][B3(s3)] ^ w[2];
    const uint32_t t3 = kTd[0][B0(s3)] ^ kTd[1][B1(s2)] ^ kTd[2][B2(s1)] ^ kTd[3][B3(s0)] ^ w[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  // Back at round key 0, which was not column-mixed, matching the unmixed kSi tables.
  w -= 4;
  StoreLe32(block_, kSi[0][B0(s0)] ^ kSi[1][B1(s3)] ^ kSi[2][B2(s2)] ^ kSi[3][B3(s1)] ^ w[0]);
  StoreLe32(block_ + 4, kSi[0][B0(s1)] ^ kSi[1][B1(s0)] ^ kSi[2][B2(s3)] ^ kSi[3][B3(s2)] ^ w[1]);
  StoreLe32(block_ + 8, kSi[0][B0(s2)] ^ kSi[1][B1(s1)] ^ kSi[2][B2(s0)] ^ kSi[3][B3(s3)] ^ w[2]);
  StoreLe32(block_ + 12, kSi[0][B0(s3)] ^ kSi[1][B1(s2)] ^ kSi[2][B2(s1)] ^ kSi[3][B3(s0)] ^ w[3]);
}

void CAesImpl::tagGCM_STATE_t::Init(const uint8_t h[16]) {
  for (int w = 0; w < 4; ++w)
    table[0][w] = (uint32_t(h[4 * w]) << 24) | (uint32_t(h[4 * w + 1]) << 16) | (uint32_t(h[4 * w + 2]) << 8) |
                  h[4 * w + 3];
  for (int i = 1; i < 128; ++i) {
    const uint32_t* p = table[i - 1];
    uint32_t* e = table[i];
    // The bit about to fall off the right end is the coefficient of x^127, which becomes x^128 and
    // must be reduced.
    const bool carry = (p[3] & 1) != 0;
    e[3] = (p[3] >> 1) | (p[2] << 31);
    e[2] = (p[2] >> 1) | (p[1] << 31);
    e[1] = (p[1] >> 1) | (p[0] << 31);
    e[0] = p[0] >> 1;
    // x^128 equals 1 + x + x^2 + x^7; with the lowest power in the top bit, that is 0xE1 in the
    // first byte.
    if (carry) e[0] ^= 0xE1000000u;
  }
}

void CAesImpl::tagGCM_STATE_t::Multiply(uint8_t x[16]) const {
  // Every entry is read and masked: the work does not depend on the bits of x.
  uint32_t r[4] = {};
  for (int i = 0; i < 128; ++i) {
    // Bit i counts from the top of x[0], so i = 9 reads bit 6 of x[1]. The mask is all ones or
    // zero.
    const uint32_t mask = 0u - ((uint32_t(x[i / 8]) >> (7 - i % 8)) & 1u);
    for (int w = 0; w < 4; ++w) r[w] ^= table[i][w] & mask;
  }
  // x is overwritten only now, because the loop above reads its bits to the end.
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) x[4 * w + b] = static_cast<uint8_t>(r[w] >> (24 - 8 * b));
  SecureWipe(r, sizeof r);
}

// Multiply needs a new Init after this.
void CAesImpl::tagGCM_STATE_t::Wipe() {
  SecureWipe(header, sizeof header);
  SecureWipe(table, sizeof table);
}

int32_t CAesImpl::SetParamValue(uint32_t index, const void* data, uint32_t size) {
  // Checked before the index, so an unknown index with null data reports kBadValue.
  if (data == nullptr || size == 0) return kBadValue;
  switch (index) {
    case 0:
      if (size != 4) return kBadLength;
      paramFlag_ = LoadLe32(static_cast<const uint8_t*>(data)) != 0 ? 1 : 0;
      return kOk;
    case 1: {
      // The new copy is made before the old string is released, so a failed allocation leaves the
      // old one in place, and data may even point into it.
      auto* copy = new (std::nothrow) uint8_t[size];
      if (copy == nullptr) return kNotCreated;
      std::memcpy(copy, data, size);
      if (paramBytes_ != nullptr) {
        SecureWipe(paramBytes_, static_cast<std::size_t>(paramBytesLength_));
        delete[] paramBytes_;
      }
      paramBytes_ = copy;
      paramBytesLength_ = size;
      paramWord_ = 0;
      return kOk;
    }
    case 2:
      if (size != 8) return kBadLength;
      // Kept in the machine's own byte order, while the 32-bit parameters are read as
      // little-endian.
      std::memcpy(&paramValue64_, data, 8);
      return kOk;
    case 3:
      if (size != 4) return kBadLength;
      paramTagLength_ = LoadLe32(static_cast<const uint8_t*>(data));
      return kOk;
    case 4:
      if (size != 4) return kBadLength;
      paramValue4_ = LoadLe32(static_cast<const uint8_t*>(data));
      return kOk;
    default:
      return kParamOutOfRange;
  }
}

}  // namespace cryptolib
