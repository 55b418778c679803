#include "cryptolib/sym/poly1305.h"

#include <cstring>
#include <new>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {
namespace {

// 16 little-endian bytes as words 0-3 of a number; word 4 is the 2^128 term.
void LoadBlock(CPoly1305::Element& e, const uint8_t* p, uint32_t top) {
  std::memset(&e, 0, sizeof e);
  for (int i = 0; i < 4; ++i)
    e.w[i] = uint32_t(p[4 * i]) | (uint32_t(p[4 * i + 1]) << 8) | (uint32_t(p[4 * i + 2]) << 16) |
             (uint32_t(p[4 * i + 3]) << 24);
  e.w[4] = top;
}

// p = 2^130 - 5, as 17 little-endian bytes.
CPoly1305::Element Prime() {
  uint8_t bytes[17];
  std::memset(bytes, 0xFF, sizeof bytes);
  bytes[0] = 0xFB;
  bytes[16] = 0x03;
  CPoly1305::Element p;
  LoadBlock(p, bytes, bytes[16]);
  return p;
}

}  // namespace

CPoly1305::~CPoly1305() {
  SecureWipe(key_, sizeof key_);
  SecureWipe(&r_, sizeof r_);
  SecureWipe(&s_, sizeof s_);
  SecureWipe(&h_, sizeof h_);
  delete field_;
}

int32_t CPoly1305::SetKey(const uint8_t* key, uint32_t bits) {
  if (bits != 256) return kBadMacKeyLength;
  std::memcpy(key_, key, 32);
  // Clamping: the top four bits of r's words and the low two bits of words 1-3 clear.
  LoadBlock(r_, key_, 0);
  r_.w[0] &= 0x0FFFFFFFu;
  for (int i = 1; i < 4; ++i) r_.w[i] &= 0x0FFFFFFCu;
  LoadBlock(s_, key_ + 16, 0);
  return kOk;
}

int32_t CPoly1305::Init() {
  if (field_ == nullptr) {
    field_ = new Poly1305Field(Prime());  // TMemAligner: null on failure
    if (field_ == nullptr) return kNotCreated;
  }
  WipeCache();
  std::memset(&h_, 0, sizeof h_);
  return kOk;
}

// h + m stays below 2^131 and is added without the field's conditional
// subtraction (a branch on the secret accumulator); the product, below 2^260,
// is reduced by the field's constant-time reducer.
void CPoly1305::Absorb(const Element& m) {
  Element::AddAssign(h_, m);
  field_->Mul(h_, r_, h_);
}

void CPoly1305::ProcessBlocks(const uint8_t* data, uint32_t count) {
  Element m;
  for (uint32_t i = 0; i < count; ++i) {
    LoadBlock(m, data + 16 * i, 1);
    Absorb(m);
  }
  SecureWipe(&m, sizeof m);
}

void CPoly1305::Final(uint8_t tag[16]) {
  if (fill_ > 0) {
    uint8_t last[16] = {};
    std::memcpy(last, cache_, fill_);
    last[fill_] = 0x01;
    Element m;
    LoadBlock(m, last, 0);
    Absorb(m);
    SecureWipe(&m, sizeof m);
    SecureWipe(last, sizeof last);
  }
  // h + s over the words without reduction; the tag is its low 128 bits.
  TBigNum<130>::AddAssign(h_, s_);
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) tag[4 * i + b] = static_cast<uint8_t>(h_.w[i] >> (8 * b));
  WipeCache();
}

}  // namespace cryptolib
