// Shared pieces of the ECDSA and EC-GDSA tests: the curves with a signer
// maker (the named ones through the signature dispatcher by code, the
// FIPS 186-3 K-curves through explicit parameters that the openssl command
// writes), hex values of the vector files as byte strings, digests by
// OpenSSL, and signing and verifying through the signature value's
// big-endian halves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/common/irng.h"
#include "cryptolib/front/icommon_system_params.h"
#include "cryptolib/front/ids_keys.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kEcdsa = 0x21;
inline constexpr uint32_t kEcgdsa = 0x22;

struct EcdsaCurve {
  std::string nist;     // the name the NIST vector files give it
  std::string openssl;  // OpenSSL's group name
  uint32_t bits;        // the class size N
  uint32_t family;      // byte 2 of the signature code
  uint32_t size;        // the size the factory takes
  bool named;           // false: only from explicit parameters
  bool gdsa;            // EC-GDSA offered by the named factory
};

const std::vector<EcdsaCurve>& EcdsaCurves();
const EcdsaCurve& EcdsaCurveNamed(const std::string& nist);

inline uint32_t SignatureCode(uint32_t family, uint32_t scheme) { return 0x04000000u | (family << 16) | scheme; }

// The curve's explicit parameters from the openssl command, in a public
// parameter object of family (little-endian values, G as x ‖ y); null when
// the command fails. Release it.
ICommonSystemParams* ExplicitParams(const EcdsaCurve& curve, uint32_t family);
// A signer of scheme over the curve: named curves through CreateSignature,
// the others through CreateSignatureFromCommon with their explicit
// parameters in the curve's family. Null on failure.
IDSPrivateKey* MakeSigner(const EcdsaCurve& curve, IRNG* rng, uint32_t scheme = kEcdsa);

// Big-endian hex as `length` big-endian bytes (leading zeros added or dropped).
Bytes HexBe(const std::string& hex, size_t length);
// Lowercase hex of big-endian bytes ("0" for none).
std::string HexOf(const Bytes& be);
// Big-endian bytes brought to `length` the same way.
Bytes FitBe(Bytes be, size_t length);
Bytes Reversed(const Bytes& b);
// n bytes of the run's seeded stream.
Bytes RandomBytes(size_t n);
// The digest of msg by the named OpenSSL digest (big-endian, as printed).
Bytes Digest(const std::string& mdName, const Bytes& msg);
// Bytes of one key or coordinate: ceil(bits / 8).
inline size_t ByteLength(uint32_t bits) { return (bits + 7) / 8; }

// hashBe is the digest as printed; r and s come back big-endian in L bytes.
int32_t SignBe(IDSPrivateKey& signer, const Bytes& hashBe, Bytes& r, Bytes& s);
// r and s big-endian, each brought to the order's byte length (leading
// zeros added or dropped) as the P1363 form has them.
int32_t VerifyBe(const IDSPublicKey& verifier, const Bytes& hashBe, const Bytes& r, const Bytes& s);
// The signer's public key object, or a test failure.
IDSPublicKey* PublicOf(const IDSPrivateKey& signer);
// x ‖ y of a public key, each big-endian in L bytes.
Bytes PublicXyBe(const IDSPublicKey& pub, size_t L);

// A generator that hands out the bytes last loaded, then fails: one signer
// replays a new nonce for each record.
class LoadedRng : public TestRngBase {
 public:
  void Load(Bytes bytes) {
    bytes_ = std::move(bytes);
    pos_ = 0;
  }
  int32_t GenerateRandom(void* out, uint32_t length) override;

 private:
  Bytes bytes_;
  size_t pos_ = 0;
};

}  // namespace cryptolib::test
