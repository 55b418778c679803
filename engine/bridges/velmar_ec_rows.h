// The curves whose EC keys the engine's EC key method runs in the template
// library, and the hash value ECDSA hands it.
#pragma once

#include <openssl/ec.h>

#include <cstddef>
#include <cstdint>

namespace velmar {

// One curve: OpenSSL's identifier, its size in bits, the library's ECDSA
// signature code and ECKAS-DH1 key-agreement code (0: none).
struct EcRow {
  int nid;
  const char* name;
  uint32_t bits;
  uint32_t signatureCode;
  uint32_t agreementCode;
};

inline constexpr size_t kEcRowCount = 18;

// The rows, in search order.
const EcRow* EcRows();

// The row of the group's named curve; null for curves without a row and for
// groups without a name (explicit values).
const EcRow* EcRowOf(const EC_GROUP* group);

// The digest as the library's ECDSA takes it: its first (l + 7) / 8 bytes
// (l the bit length of the group order; all of a shorter digest), reversed,
// since the library reads the hash value little-endian. The library itself
// keeps the leftmost l bits of what it is given, so the value is not shifted
// here. out holds at least (l + 7) / 8 bytes; *length in: that capacity,
// out: the bytes written. 1, or 0 on failure.
int velmar_ecdsa_hash_le(const EC_GROUP* group, const unsigned char* digest, size_t digestLength,
                         unsigned char* out, size_t* length);

}  // namespace velmar
