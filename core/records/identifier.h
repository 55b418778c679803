// Identifiers of keys, certificates and requests: 8 bytes (a MAC or a 64-bit
// value) or 32 bytes (a digest); records match by byte equality.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

#include "core/records/dyn_buff.h"

class TCASN1OctetString;

class TCIdentifier : public TCStKey {
 public:
  TCIdentifier() = default;
  TCIdentifier(const TCIdentifier& other) : TCStKey(other) {}
  explicit TCIdentifier(const TCASN1OctetString& s);
  explicit TCIdentifier(const uint64_t& v);
  explicit TCIdentifier(const ASN1_STRING* s);
  TCIdentifier(const void* p, int n) : TCStKey(p, n) {}
  TCIdentifier& operator=(const TCIdentifier& other) {
    copy(other);
    return *this;
  }
  ~TCIdentifier() override;

  bool equal(const ASN1_STRING* s) const;
  bool equal(const TCASN1OctetString& s) const;
  TCASN1OctetString get() const;
  // Takes the octets when the string holds data; otherwise unchanged.
  void set(const TCASN1OctetString& s);
  void setInt64(uint64_t v);
  uint64_t getIn64() const;
  // The digest of the bytes wrapped as a DER OCTET STRING.
  bool as_md(const void* data, int n, const EVP_MD* md);
  bool asD7564Hesh(const void* data, int n);
  bool asG34311Hesh(const void* data, int n);
  // The 8-byte GOST 28147 MAC (default S-box) of the bytes under a random key
  // or under the first 32 bytes of the data, zero-padded.
  bool asImit(const void* data, int n, bool randomKey);
};
