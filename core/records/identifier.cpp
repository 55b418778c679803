/*
 * Builds the short values by which keys and other objects are matched, and converts them to and
 * from integers and ASN.1 strings. Digest identifiers go through as_md, which hashes a DER
 * wrapping of the data, while asImit makes an 8-byte MAC. setInt64 and getIn64 share one byte
 * order, so an 8-byte identifier survives the round trip.
 */
#include "core/records/identifier.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "core/asn1/asn1_octet_string.h"
#include "core/records/base_key.h"
#include "core/velmar_engine/gost_mac.h"
#include "core/velmar_engine/ossl_binding.h"

TCIdentifier::TCIdentifier(const TCASN1OctetString& s) { set(s); }

TCIdentifier::TCIdentifier(const uint64_t& v) { setInt64(v); }

TCIdentifier::TCIdentifier(const ASN1_STRING* s) { set_oct_str(s); }

TCIdentifier::~TCIdentifier() = default;

bool TCIdentifier::equal(const ASN1_STRING* s) const {
  if (s == nullptr) return false;
  const int n = ASN1_STRING_length(s);
  // Two empty values are equal; memcmp is skipped for them.
  return n == getSize() && (n == 0 || std::memcmp(ASN1_STRING_get0_data(s), buffPtr(), static_cast<size_t>(n)) == 0);
}

bool TCIdentifier::equal(const TCASN1OctetString& s) const {
  return equal(const_cast<TCASN1OctetString&>(s).get(false));
}

TCASN1OctetString TCIdentifier::get() const { return TCASN1OctetString(buffPtr(), getSize()); }

void TCIdentifier::set(const TCASN1OctetString& s) {
  if (s.getLength() > 0) setData(s.getData(), s.getLength());
}

// Lowest byte first on any machine: 0x0102 is stored as 02 01 followed by six zeros.
void TCIdentifier::setInt64(uint64_t v) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  setData(bytes, 8);
}

// Uses at most the first 8 bytes, so a 32-byte digest is cut short; missing high bytes count as
// zero.
uint64_t TCIdentifier::getIn64() const {
  uint64_t v = 0;
  const int n = std::min(getSize(), 8);
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(buffPtr()[i]) << (8 * i);
  return v;
}

bool TCIdentifier::as_md(const void* data, int n, const EVP_MD* md) {
  if (md == nullptr || n < 0 || EVP_MD_size(md) > getAllocSize()) return false;
  ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
  if (os == nullptr) return false;
  unsigned char* der = nullptr;
  int derLen = -1;
  // The digest covers the tag and length too: 32 bytes of data are hashed as 34, starting 04 20.
  if (ASN1_OCTET_STRING_set(os, static_cast<const unsigned char*>(data), n) == 1) derLen = i2d_ASN1_OCTET_STRING(os, &der);
  ASN1_OCTET_STRING_free(os);
  if (derLen <= 0) return false;
  unsigned len = 0;
  const bool ok = EVP_Digest(der, static_cast<size_t>(derLen), buffPtr(), &len, md, nullptr) == 1;
  OPENSSL_free(der);
  if (ok) setSize(static_cast<int>(len));
  return ok;
}

bool TCIdentifier::asD7564Hesh(const void* data, int n) { return as_md(data, n, dstu7564_256_md()); }

bool TCIdentifier::asG34311Hesh(const void* data, int n) { return as_md(data, n, dstu34311_md()); }

// Without a random key the result depends on the data alone, so the same key bytes give the same
// identifier again. The identifier is replaced only after the MAC has succeeded.
bool TCIdentifier::asImit(const void* data, int n, bool randomKey) {
  if (n < 0) return false;
  unsigned char key[32] = {};
  if (randomKey) {
    TCSBaseKey random;
    if (random.generate(true) != 0 || random.getSize() < 32) return false;
    std::memcpy(key, random.buffPtr(), 32);
  } else if (n > 0) {
    // Five bytes of data give a key of those five followed by 27 zeros.
    std::memcpy(key, data, static_cast<size_t>(std::min(n, 32)));
  }
  TVyXImitMaker maker(key, nullptr);
  OPENSSL_cleanse(key, sizeof key);
  maker.begin(nullptr);
  if (maker.update(data, static_cast<unsigned>(n)) != 0) return false;
  unsigned char mac[8];
  maker.get(mac);
  setData(mac, 8);
  return true;
}
