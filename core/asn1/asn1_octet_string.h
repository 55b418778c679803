// OCTET STRING value: key identifiers and the 64-bit identifiers and serial
// numbers made from them.
#pragma once

#include <cstdint>

#include "core/asn1/asn1_base.h"
#include "core/asn1/asn1_integer.h"

class TCASN1OctetString : public TCASN1String {
 public:
  TCASN1OctetString() = default;
  TCASN1OctetString(ASN1_STRING* p, bool copy);
  TCASN1OctetString(const void* data, int length);
  TCASN1OctetString(const TCASN1OctetString& other);
  TCASN1OctetString& operator=(const TCASN1OctetString& other) {
    TCASN1String::operator=(other);
    return *this;
  }
  explicit TCASN1OctetString(const TCASN1Integer& i);
  ~TCASN1OctetString() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  ASN1_STRING* create() override { return ASN1_OCTET_STRING_new(); }
  void set(ASN1_STRING* p, bool copy) override { TCASN1String::set(p, copy); }
  TCString getString() const override;
  bool setString(const char* hex) override;
  int compare(const TCASN1String& other) const override;

  void set(const void* data, int length);
  operator ASN1_STRING*() { return value(); }
  const unsigned char* getData() const;
  int getLength() const;
  int getData(void* out, int capacity) const;
  int compare(const ASN1_STRING* other) const;
  TCString toHex(bool alternative) const;
  bool fromHex(const TCString& hex);
  void assignI64(uint64_t v);
  // Up to 8 octets little-endian; longer ones through the GOST 28147 MAC
  // under the record key; 0xFFFFFFFF when absent or the MAC fails.
  uint64_t asI64() const;
  TCASN1Integer asSerialNumber() const;
  // The SHA-1 of the octets as a positive 20-byte INTEGER.
  TCASN1Integer asLongSerialNumber() const;
};

void setLongSerialsMode(bool on);
bool getLongSerialsMode();
