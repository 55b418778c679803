#include "cryptolib/sym/gost28147/gost28147_core.h"

#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

const uint8_t kDstu4145DefaultSBox[128] = {
    0xA, 0x9, 0xD, 0x6, 0xE, 0xB, 0x4, 0x5, 0xF, 0x1, 0x3, 0xC, 0x7, 0x0, 0x8, 0x2,
    0x8, 0x0, 0xC, 0x4, 0x9, 0x6, 0x7, 0xB, 0x2, 0x3, 0x1, 0xF, 0x5, 0xE, 0xA, 0xD,
    0xF, 0x6, 0x5, 0x8, 0xE, 0xB, 0xA, 0x4, 0xC, 0x0, 0x3, 0x7, 0x2, 0x9, 0x1, 0xD,
    0x3, 0x8, 0xD, 0x9, 0x6, 0xB, 0xF, 0x0, 0x2, 0x5, 0xC, 0xA, 0x4, 0xE, 0x1, 0x7,
    0xF, 0x8, 0xE, 0x9, 0x7, 0x2, 0x0, 0xD, 0xC, 0x6, 0x1, 0x5, 0xB, 0x4, 0x3, 0xA,
    0x2, 0x8, 0x9, 0x7, 0x5, 0xF, 0x0, 0xB, 0xC, 0x1, 0xD, 0xE, 0xA, 0x3, 0x6, 0x4,
    0x3, 0x8, 0xB, 0x5, 0x6, 0x4, 0xE, 0xA, 0x2, 0xC, 0x1, 0x7, 0x9, 0xF, 0xD, 0x0,
    0x1, 0x2, 0x3, 0xE, 0x6, 0xD, 0xB, 0x8, 0xF, 0xA, 0xC, 0x5, 0x7, 0x9, 0x0, 0x4,
};

using bytes::LoadLe32;
using bytes::StoreLe32;

namespace {

// One step: b ^= F(a + k), F the substitution of all eight nibbles and the
// 11-bit rotation in four lookups. The steps form one dependent chain, so
// the four table words are combined as a tree with b folded in beside them
// (three levels after the loads, not four in a row); the third byte, whose
// index takes two instructions to extract, joins last.
[[gnu::always_inline]] inline void GostStep(const uint32_t (*t)[256], uint32_t a, uint32_t& b, uint32_t k) {
  const uint32_t w = a + k;
  uint32_t low = t[0][w & 0xFF] ^ t[1][(w >> 8) & 0xFF];
  uint32_t high = b ^ t[3][w >> 24];
  // Empty statements that pin the two halves: without them the compiler
  // rewrites the tree as a chain again.
  asm("" : "+r"(low));
  asm("" : "+r"(high));
  b = (low ^ high) ^ t[2][(w >> 16) & 0xFF];
}

}  // namespace

// Odd steps update r2 from r1, even steps r1 from r2; the registers never swap.
#define VY_GOST_PAIR(t, a, b, k0, k1) \
  do {                                 \
    GostStep(t, a, b, k0);             \
    GostStep(t, b, a, k1);             \
  } while (0)
// Eight steps with the subkeys in order, and in reverse order.
#define VY_GOST_EIGHT_UP(t, a, b, k)       \
  do {                                     \
    VY_GOST_PAIR(t, a, b, (k)[0], (k)[1]); \
    VY_GOST_PAIR(t, a, b, (k)[2], (k)[3]); \
    VY_GOST_PAIR(t, a, b, (k)[4], (k)[5]); \
    VY_GOST_PAIR(t, a, b, (k)[6], (k)[7]); \
  } while (0)
#define VY_GOST_EIGHT_DOWN(t, a, b, k)     \
  do {                                     \
    VY_GOST_PAIR(t, a, b, (k)[7], (k)[6]); \
    VY_GOST_PAIR(t, a, b, (k)[5], (k)[4]); \
    VY_GOST_PAIR(t, a, b, (k)[3], (k)[2]); \
    VY_GOST_PAIR(t, a, b, (k)[1], (k)[0]); \
  } while (0)

CGOST2814789::CGOST2814789() { ExpandSBox(kDstu4145DefaultSBox); }

CGOST2814789::~CGOST2814789() { WipeKey(); }

void CGOST2814789::WipeKey() {
  SecureWipe(key, sizeof(key));
  SecureWipe(&r1, sizeof(r1));
  SecureWipe(&r2, sizeof(r2));
}

int32_t CGOST2814789::ExpandSBox(const uint8_t cells[128]) {
  for (int i = 0; i < 128; ++i)
    if (cells[i] > 15) return kBadValue;
  for (int row = 0; row < 8; ++row) {
    uint32_t seen = 0;
    for (int c = 0; c < 16; ++c) seen |= 1u << cells[16 * row + c];
    if (seen != 0xFFFF) return kBadValue;
  }
  for (int k = 0; k < 4; ++k) {
    const uint8_t* low = cells + 16 * (2 * k);
    const uint8_t* high = cells + 16 * (2 * k + 1);
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t v = (uint32_t(high[x >> 4]) << 4 | low[x & 15]) << (8 * k);
      tables[k][x] = bytes::Rotl(v, 11);
    }
  }
  return kOk;
}

int32_t CGOST2814789::SetSBox(uint32_t id, const void* data, uint32_t length, uint32_t form) {
  if (id != 0) return kParamOutOfRange;
  if (data == nullptr) return kNullPointer;
  if (length == 0) return kBadValue;
  if (form > kSBoxPackedLow) return kUnsupportedForm;
  const uint32_t expected = form == kSBoxCells ? 128 : form == kSBoxExpanded ? kExpandedSBoxSize : 64;
  if (length != expected) return kBadLength;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (form == kSBoxCells) return ExpandSBox(in);
  if (form == kSBoxExpanded) {
    std::memcpy(tables, in, kExpandedSBoxSize);
    return kOk;
  }
  uint8_t cells[128] = {};
  for (uint32_t b = 0; b < 64; ++b) {
    const uint8_t hi = in[b] >> 4, lo = in[b] & 15;
    if (form == kSBoxPackedHigh) {
      cells[2 * b] = hi;
      cells[2 * b + 1] = lo;
    } else if (form == kSBoxPackedLow) {
      cells[2 * b] = lo;
      cells[2 * b + 1] = hi;
    } else {  // row pairs: group p pairs rows 2p (low nibble) and 2p+1 (high)
      const uint32_t p = b / 16, c = b % 16;
      cells[16 * (2 * p) + c] = lo;
      cells[16 * (2 * p + 1) + c] = hi;
    }
  }
  return ExpandSBox(cells);
}

int32_t CGOST2814789::GetSBox(uint32_t id, void* buffer, uint32_t* length, uint32_t* form) const {
  if (id != 0) return kParamOutOfRange;
  if (length == nullptr) return kNullPointer;
  if (*length < kExpandedSBoxSize) {
    *length = kExpandedSBoxSize;
    return kBadLength;
  }
  if (buffer == nullptr) return kNullPointer;
  std::memcpy(buffer, tables, kExpandedSBoxSize);
  *length = kExpandedSBoxSize;
  if (form != nullptr) *form = kSBoxExpanded;
  return kOk;
}

void CGOST2814789::LoadKey(const uint8_t k[32]) {
  for (int i = 0; i < 8; ++i) key[i] = LoadLe32(k + 4 * i);
}

namespace {

// The 32-step cycles on two registers held in locals.
[[gnu::always_inline]] inline void Encipher(const uint32_t (*t)[256], const uint32_t* k, uint32_t& a, uint32_t& b) {
  for (int pass = 0; pass < 3; ++pass) VY_GOST_EIGHT_UP(t, a, b, k);
  VY_GOST_EIGHT_DOWN(t, a, b, k);
}
[[gnu::always_inline]] inline void Decipher(const uint32_t (*t)[256], const uint32_t* k, uint32_t& a, uint32_t& b) {
  VY_GOST_EIGHT_UP(t, a, b, k);
  for (int pass = 0; pass < 3; ++pass) VY_GOST_EIGHT_DOWN(t, a, b, k);
}

}  // namespace

void CGOST2814789::EncryptBlock() {
  uint32_t a = r1, b = r2;
  Encipher(tables, key, a, b);
  r1 = a;
  r2 = b;
}

void CGOST2814789::DecryptBlock() {
  uint32_t a = r1, b = r2;
  Decipher(tables, key, a, b);
  r1 = a;
  r2 = b;
}

void CGOST2814789::MacBlock() {
  uint32_t a = r1, b = r2;
  const uint32_t* k = key;
  for (int pass = 0; pass < 2; ++pass) VY_GOST_EIGHT_UP(tables, a, b, k);
  r1 = a;
  r2 = b;
}

namespace {

// One block from bytes through a cycle run in registers; the working
// registers are left as the block operations leave them.
template <void (*Cycle)(const uint32_t (*)[256], const uint32_t*, uint32_t&, uint32_t&)>
[[gnu::always_inline]] inline void CycleBytes(CGOST2814789& c, const uint8_t in[8], uint8_t out[8]) {
  uint32_t a = LoadLe32(in), b = LoadLe32(in + 4);
  Cycle(c.tables, c.key, a, b);
  StoreLe32(out, b);
  StoreLe32(out + 4, a);
  c.r1 = a;
  c.r2 = b;
}

}  // namespace

void CGOST2814789::EncryptBytes(const uint8_t in[8], uint8_t out[8]) { CycleBytes<Encipher>(*this, in, out); }

void CGOST2814789::DecryptBytes(const uint8_t in[8], uint8_t out[8]) { CycleBytes<Decipher>(*this, in, out); }

#undef VY_GOST_EIGHT_DOWN
#undef VY_GOST_EIGHT_UP
#undef VY_GOST_PAIR

}  // namespace cryptolib
