// Shared by the fuzz targets of DER objects: an object read from DER is
// written again, the bytes read into a fresh object, and that one must
// write the same bytes.
#pragma once

#include <openssl/crypto.h>

#include <cstring>

#include "core/asn1/asn1_base.h"
#include "fuzz/fuzz_check.h"

namespace vyfuzz {

// A buffer of i2d, freed with OpenSSL's allocator.
struct DerBytes {
  void* data = nullptr;
  unsigned size = 0;
  explicit DerBytes(TCASN1Base& object) { data = object.i2d(size, nullptr); }
  ~DerBytes() { CRYPTO_free(data, __FILE__, __LINE__); }
  DerBytes(const DerBytes&) = delete;
  DerBytes& operator=(const DerBytes&) = delete;
  bool empty() const { return data == nullptr || size == 0; }
  bool operator==(const DerBytes& other) const {
    return size == other.size && std::memcmp(data, other.data, size) == 0;
  }
};

// first was read from outside bytes; fresh is an empty object of its class.
inline void checkDerRoundTrip(TCASN1Base& first, TCASN1Base& fresh) {
  DerBytes written(first);
  if (written.empty()) return;
  const auto* p = static_cast<const unsigned char*>(written.data);
  VY_FUZZ_CHECK(fresh.d2i(p, static_cast<int>(written.size)) == p + written.size);
  DerBytes again(fresh);
  VY_FUZZ_CHECK(again == written);
}

}  // namespace vyfuzz
