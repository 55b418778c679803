// Shared pieces of the ECDSA tests: the named curves with a signer maker,
// hex values of the vector files as byte strings, digests by OpenSSL, and
// signing and verifying through the signature value's big-endian halves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cryptolib/common/ids_keys.h"
#include "cryptolib/common/irng.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;

struct EcdsaCurve {
  std::string nist;     // the name the NIST vector files give it
  std::string openssl;  // OpenSSL's group name
  uint32_t bits;        // the class size N
  std::function<IDSPrivateKey*(IRNG*)> makeSigner;
};

const std::vector<EcdsaCurve>& EcdsaCurves();
const EcdsaCurve& EcdsaCurveNamed(const std::string& nist);

// Big-endian hex as `length` big-endian bytes (leading zeros added or dropped).
Bytes HexBe(const std::string& hex, size_t length);
// Big-endian bytes brought to `length` the same way.
Bytes FitBe(Bytes be, size_t length);
Bytes Reversed(const Bytes& b);
// The digest of msg by the named OpenSSL digest (big-endian, as printed).
Bytes Digest(const std::string& mdName, const Bytes& msg);
// Bytes of one key or coordinate: ceil(bits / 8).
inline size_t ByteLength(uint32_t bits) { return (bits + 7) / 8; }

// hashBe is the digest as printed; r and s come back big-endian in L bytes.
int32_t SignBe(IDSPrivateKey& signer, const Bytes& hashBe, Bytes& r, Bytes& s);
// r and s big-endian, each padded to the same length.
int32_t VerifyBe(const IDSPublicKey& verifier, const Bytes& hashBe, const Bytes& r, const Bytes& s);
// The signer's public key object, or a test failure.
IDSPublicKey* PublicOf(const IDSPrivateKey& signer);

}  // namespace cryptolib::test
