#include "ecdsa_test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/ecsig/ecsig_instances.h"
#include "tests/support/standards_file.h"

namespace cryptolib::test {
namespace {

template <int N>
std::function<IDSPrivateKey*(IRNG*)> FipsPrime(uint32_t index) {
  return [index](IRNG* rng) -> IDSPrivateKey* {
    FpParams<N> params;
    if (CreateFIPS1863FpParams<N>(index, 1, 0, params) != kOk) return nullptr;
    return CreateECDSASigner<N, TBigNum<N>, IECFpParams<N>>(0, rng, params);
  };
}

}  // namespace

const std::vector<EcdsaCurve>& EcdsaCurves() {
  static const std::vector<EcdsaCurve> curves = {
      {"P-192", "prime192v1", 192, FipsPrime<192>(0)}, {"P-224", "secp224r1", 224, FipsPrime<224>(1)},
      {"P-256", "prime256v1", 256, FipsPrime<256>(2)}, {"P-384", "secp384r1", 384, FipsPrime<384>(3)},
      {"P-521", "secp521r1", 521, FipsPrime<521>(4)},
  };
  return curves;
}

const EcdsaCurve& EcdsaCurveNamed(const std::string& nist) {
  for (const auto& c : EcdsaCurves())
    if (c.nist == nist) return c;
  throw std::runtime_error("no curve " + nist);
}

Bytes FitBe(Bytes be, size_t length) {
  while (be.size() > length && be.front() == 0) be.erase(be.begin());
  Bytes out(length - std::min(length, be.size()), 0);
  out.insert(out.end(), be.begin(), be.end());
  return out;
}

Bytes HexBe(const std::string& hex, size_t length) {
  return FitBe(vytest::hexBytes(hex.size() % 2 ? "0" + hex : hex), length);
}

Bytes Reversed(const Bytes& b) { return Bytes(b.rbegin(), b.rend()); }

Bytes Digest(const std::string& mdName, const Bytes& msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  const EVP_MD* md = EVP_get_digestbyname(mdName.c_str());
  if (md == nullptr || EVP_Digest(msg.data(), msg.size(), out.data(), &length, md, nullptr) != 1)
    throw std::runtime_error("no digest " + mdName);
  out.resize(length);
  return out;
}

int32_t SignBe(IDSPrivateKey& signer, const Bytes& hashBe, Bytes& r, Bytes& s) {
  ISignature* sig = nullptr;
  if (signer.CreateSignature(&sig) != kOk) return kNotCreated;
  const Bytes hash = Reversed(hashBe);
  int32_t status = signer.Sign(hash.empty() ? reinterpret_cast<const uint8_t*>("") : hash.data(),
                               static_cast<uint32_t>(hash.size()), sig);
  if (status == kOk) {
    Bytes both(sig->GetEncodedSize());
    uint32_t length = static_cast<uint32_t>(both.size());
    status = sig->GetEncoded(both.data(), &length, 0, 1);
    both.resize(length);
    const size_t L = ByteLength(signer.GetKeyBits());
    r = FitBe(Bytes(both.begin(), both.begin() + length / 2), L);
    s = FitBe(Bytes(both.begin() + length / 2, both.end()), L);
  }
  sig->Release();
  return status;
}

int32_t VerifyBe(const IDSPublicKey& verifier, const Bytes& hashBe, const Bytes& r, const Bytes& s) {
  ISignature* sig = nullptr;
  if (verifier.CreateSignature(&sig) != kOk) return kNotCreated;
  Bytes both = r;
  both.insert(both.end(), s.begin(), s.end());
  int32_t status = sig->SetEncoded(both.data(), static_cast<uint32_t>(both.size()), 0, 1);
  const Bytes hash = Reversed(hashBe);
  if (status == kOk)
    status = verifier.Verify(hash.empty() ? reinterpret_cast<const uint8_t*>("") : hash.data(),
                             static_cast<uint32_t>(hash.size()), sig);
  sig->Release();
  return status;
}

IDSPublicKey* PublicOf(const IDSPrivateKey& signer) {
  IDSPublicKey* pub = nullptr;
  EXPECT_EQ(kOk, signer.GetPublicKey(&pub));
  return pub;
}

}  // namespace cryptolib::test
