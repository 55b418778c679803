// BIT STRING value: named bit i corresponds to bit 2^i of a machine word.
#pragma once

#include <cstdint>

#include "core/asn1/asn1_base.h"

class TCASN1BitString : public TCASN1String {
 public:
  TCASN1BitString();
  explicit TCASN1BitString(const ASN1_STRING* p);
  TCASN1BitString(const TCASN1BitString& other);
  explicit TCASN1BitString(unsigned long v);
  ~TCASN1BitString() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  ASN1_STRING* create() override { return ASN1_BIT_STRING_new(); }
  // "--" when empty, else getValue(8) in hexadecimal.
  TCString getString() const override;
  // The bytes of the text as the BIT STRING's content octets (first octet:
  // unused bits); false and no change when they do not decode.
  bool setString(const char* text) override;

  TCASN1BitString& setValue(uint64_t v, int bytes);
  TCASN1BitString& setLong(unsigned long v) { return setValue(v, 4); }
  uint64_t getValue(int bytes) const;
  unsigned long getLong() const { return static_cast<unsigned long>(getValue(4) & 0xFFFFFFFFu); }
  TCString toHex() const { return getString(); }
};

// Reads named bits 0..count-1, clears the string, and sets named bit i where
// setBits | (old & ~clearBits) has it; bits at or above count end up clear.
int changeBSbits32(ASN1_BIT_STRING* bs, unsigned long setBits, unsigned long clearBits, int count);
