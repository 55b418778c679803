/*
 * Holds a BIT STRING as an OpenSSL object and lets callers treat it as a machine word of up to 64
 * bits. Words go in through setValue and come out through getValue; the numeric constructor, the
 * long accessors and getString build on these two. changeBSbits32 makes a masked update on a bare
 * ASN1_BIT_STRING, outside the class.
 */
#include "core/asn1/asn1_bit_string.h"

#include <cstring>

TCASN1BitString::TCASN1BitString() { value_ = ASN1_BIT_STRING_new(); }

TCASN1BitString::TCASN1BitString(const ASN1_STRING* p) {
  if (p != nullptr) value_ = ASN1_STRING_dup(p);
}

TCASN1BitString::TCASN1BitString(const TCASN1BitString& other) : TCASN1String(other) {}

TCASN1BitString::TCASN1BitString(unsigned long v) {
  value_ = ASN1_BIT_STRING_new();
  setLong(v);
}

TCASN1BitString::~TCASN1BitString() = default;

int TCASN1BitString::_do_i2d(unsigned char* out) {
  unsigned char* p = out;
  return i2d_ASN1_BIT_STRING(value(), out != nullptr ? &p : nullptr);
}

const unsigned char* TCASN1BitString::_do_d2i(const unsigned char* p, int size) {
  free();
  const unsigned char* q = p;
  value_ = d2i_ASN1_BIT_STRING(nullptr, &q, size);
  // Returning p unmoved signals a failed decode; value_ is then null, since the old value was
  // dropped first.
  return value_ != nullptr ? q : p;
}

int TCASN1BitString::derSize() const {
  return value_ != nullptr ? i2d_ASN1_BIT_STRING(value_, nullptr) : i2d_ASN1_BIT_STRING(nullptr, nullptr);
}

TCString TCASN1BitString::getString() const {
  if (value_ == nullptr || ASN1_STRING_length(value_) == 0) return TCString("--");
  return TCString(static_cast<unsigned long long>(getValue(8)), 16);
}

bool TCASN1BitString::setString(const char* text) {
  return setFromContentOctets(text, V_ASN1_BIT_STRING, d2i_ASN1_BIT_STRING);
}

// Zero bits are written as well, so the low 8 * bytes bits are replaced while higher named bits
// stay. Named bit 0 is the top bit of the first octet: v = 5 sets bits 0 and 2, giving octet 0xA0.
TCASN1BitString& TCASN1BitString::setValue(uint64_t v, int bytes) {
  ASN1_STRING* bs = value();
  for (int i = 0; i < 8 * bytes && i < 64; ++i) ASN1_BIT_STRING_set_bit(bs, i, static_cast<int>((v >> i) & 1));
  return *this;
}

uint64_t TCASN1BitString::getValue(int bytes) const {
  if (value_ == nullptr) return 0;
  int n = ASN1_STRING_length(value_);
  if (bytes < n) n = bytes;
  uint64_t v = 0;
  for (int i = 0; i < 8 * n && i < 64; ++i)
    if (ASN1_BIT_STRING_get_bit(value_, i)) v |= uint64_t{1} << i;
  return v;
}

int changeBSbits32(ASN1_BIT_STRING* bs, unsigned long setBits, unsigned long clearBits, int count) {
  if (bs == nullptr) return count;
  if (count > 32) count = 32;
  // The old bits must be read before the memset wipes them. With old bits 6, clearBits 2 and
  // setBits 8, the result is 8 | 4 = 12.
  unsigned long w = 0;
  for (int i = 0; i < count; ++i)
    if (ASN1_BIT_STRING_get_bit(bs, i)) w |= 1ul << i;
  const int len = ASN1_STRING_length(bs);
  if (len > 0) std::memset(ASN1_STRING_data(bs), 0, static_cast<size_t>(len));
  const unsigned long result = setBits | (w & ~clearBits);
  for (int i = 0; i < count; ++i)
    if (result & (1ul << i)) ASN1_BIT_STRING_set_bit(bs, i, 1);
  return count;
}
