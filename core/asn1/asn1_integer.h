// INTEGER value: serial numbers and 64-bit identifiers.
#pragma once

#include <cstdint>

#include "core/asn1/asn1_base.h"

// A forward declaration is enough here, and asn1_octet_string.h includes this header, so including
// it back would form a cycle.
class TCASN1OctetString;

class TCASN1Integer : public TCASN1String {
 public:
  TCASN1Integer() = default;
  TCASN1Integer(ASN1_STRING* p, bool copy);
  TCASN1Integer(const TCASN1Integer& other);
  TCASN1Integer& operator=(const TCASN1Integer& other) {
    TCASN1String::operator=(other);
    return *this;
  }
  TCASN1Integer(const void* buffer, unsigned length);
  // Beside the uint64_t overload, a plain int argument is ambiguous; callers write 0L or cast.
  explicit TCASN1Integer(long v);
  explicit TCASN1Integer(uint64_t v);
  explicit TCASN1Integer(const TCASN1OctetString& o);
  ~TCASN1Integer() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  ASN1_STRING* create() override { return ASN1_INTEGER_new(); }
  // The text's bytes as INTEGER content octets.
  bool setString(const char* text) override;
  int compare(const TCASN1String& other) const override;

  void setLong(long v);
  TCASN1Integer& operator=(long v) {
    setLong(v);
    return *this;
  }
  long getLong() const;
  int assignI64(uint64_t v);
  // All ones when absent.
  uint64_t asI64() const;
  void setBnBuff(const void* buffer, unsigned length);
  unsigned bnBufSize() const;
  // To learn the size first, call with *length set to 0: a non-zero value returns false and stores
  // the byte count needed.
  bool getBnBuff(void* buffer, unsigned* length) const;
  // Fills and returns target; when target is null a new string is returned, which the caller must
  // free or adopt.
  ASN1_OCTET_STRING* getOctStr(ASN1_OCTET_STRING* target) const;
  void setOctStr(const ASN1_STRING* o);
  // "-" for negative numbers, "0" for zero, then two hex digits per byte.
  TCString toHex() const;
  TCString toDec() const;
  bool fromHex(const char* hex);
  TCASN1Integer& operator++();
  TCASN1Integer operator++(int);
  bool empty() const override;
  // True for an absent or empty value as well as for a stored 0.
  bool isZero() const;
};
