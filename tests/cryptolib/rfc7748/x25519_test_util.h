// Shared pieces of the X25519 and X448 tests: key-agreement objects made by
// algorithm code through the dispatcher, the agreement on RFC 7748 byte
// strings, and OpenSSL's X25519 and X448 on the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/front/ikas_keys.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRFC7748Code = (6u << 24) | (42u << 16) | 73u;
inline uint32_t XBytes(uint32_t bits) { return bits == 255 ? 32 : 56; }

// A private-side object of the curve (255 or 448), or null (a test failure
// is recorded).
IKASPrivateKey* NewXAgreement(uint32_t bits, uint32_t mode = 0);

struct XResult {
  int32_t status = -1;  // of the first step that failed, or 0
  Bytes secret;         // K
};
// X25519(scalar, u) / X448(scalar, u) through SetPrivateKey, a public-key
// object's SetPublicKey (check as given), Agree and GetKeyMaterial type 0.
XResult XAgree(uint32_t bits, const Bytes& scalar, const Bytes& u, uint8_t check = 0);
// The RFC 7748 public value of the scalar (ComputePublicKey, form 1).
Bytes XPublic(uint32_t bits, const Bytes& scalar);

// OpenSSL: the public value of a private key, and the derived secret (empty
// when OpenSSL refuses).
Bytes OpensslXPublic(uint32_t bits, const Bytes& scalar);
Bytes OpensslXDerive(uint32_t bits, const Bytes& scalar, const Bytes& peerU);

}  // namespace cryptolib::test
