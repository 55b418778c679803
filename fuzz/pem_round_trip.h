// Shared by the fuzz targets of objects with a PEM form: an object is read
// from PEM bytes, and one taken is written as PEM and read into a fresh
// object, which must hold the same DER.
#pragma once

#include <openssl/bio.h>

#include <cstddef>
#include <cstdint>

#include "core/objects/pki_base.h"
#include "fuzz/der_round_trip.h"
#include "fuzz/fuzz_check.h"

namespace vyfuzz {

inline bool readPem(TVyX509Base& object, const uint8_t* data, size_t size) {
  BIO* bio = BIO_new_mem_buf(data, static_cast<int>(size));
  const bool ok = bio != nullptr && object.pem_read(bio);
  BIO_free(bio);
  return ok;
}

// first was read from outside bytes; fresh is an empty object of its class.
inline void checkPemRoundTrip(TVyX509Base& first, TVyX509Base& fresh) {
  DerBytes written(first);
  if (written.empty()) return;
  BIO* bio = BIO_new(BIO_s_mem());
  VY_FUZZ_CHECK(bio != nullptr && first.pem_write(bio));
  VY_FUZZ_CHECK(fresh.pem_read(bio));
  BIO_free(bio);
  DerBytes again(fresh);
  VY_FUZZ_CHECK(again == written);
}

}  // namespace vyfuzz
