// Signers, verifiers and signature values of the RSA signature family for
// the tests, made through the family's factory and held by owners.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"

namespace cryptolib::test {

inline constexpr uint32_t kRSA1Code = 0x04000027;
inline constexpr uint32_t kRSA2Code = 0x04000028;

using SignerPtr = std::unique_ptr<IDSPrivateKey, KeyDeleter>;
using VerifierPtr = std::unique_ptr<IDSPublicKey, KeyDeleter>;
using SignaturePtr = std::unique_ptr<ISignature, KeyDeleter>;

inline SignerPtr MakeSigner(uint32_t code, IRNG* rng, uint32_t bits, uint32_t mode = 0) {
  IDSPrivateKey* signer = nullptr;
  EXPECT_EQ(CreateIFSignature(code, rng, bits, 0, mode, &signer), kOk);
  return SignerPtr(signer);
}

// A signer of the key's size loaded with its full form (checked).
inline SignerPtr SignerWithKey(uint32_t code, IRNG* rng, const OracleKey& key) {
  SignerPtr signer = MakeSigner(code, rng, static_cast<uint32_t>(key.bits));
  const Bytes blob = FullKeyBlob(key);
  EXPECT_EQ(signer->SetPrivateKey(blob.data(), static_cast<uint32_t>(blob.size()), 1, 1), kOk);
  return signer;
}

inline VerifierPtr VerifierOf(const IDSPrivateKey& signer) {
  IDSPublicKey* verifier = nullptr;
  EXPECT_EQ(signer.GetPublicKey(&verifier), kOk);
  return VerifierPtr(verifier);
}

template <class Key>
SignaturePtr NewSignature(const Key& key) {
  ISignature* value = nullptr;
  EXPECT_EQ(key.CreateSignature(&value), kOk);
  return SignaturePtr(value);
}

// The signature value's k bytes, most significant first.
inline Bytes SignatureBe(const ISignature& value) {
  Bytes out(value.GetEncodedSize());
  uint32_t length = static_cast<uint32_t>(out.size());
  EXPECT_EQ(value.GetEncoded(out.data(), &length, 0, 1), kOk);
  return out;
}

inline Bytes Reversed(Bytes bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Signs a little-endian representative; the signature big-endian, empty on
// a failure (whose status the caller expected).
// An empty representative is a valid pointer with length 0.
inline const uint8_t* BytesOf(const Bytes& bytes) {
  static const uint8_t kNone = 0;
  return bytes.empty() ? &kNone : bytes.data();
}

inline Bytes SignLe(IDSPrivateKey& signer, const Bytes& representative, int32_t expected = kOk) {
  SignaturePtr value = NewSignature(signer);
  EXPECT_EQ(signer.Sign(BytesOf(representative), static_cast<uint32_t>(representative.size()), value.get()), expected);
  return expected == kOk ? SignatureBe(*value) : Bytes();
}

inline int32_t VerifyLe(const IDSPublicKey& verifier, const Bytes& representative, const Bytes& signatureBe) {
  SignaturePtr value = NewSignature(verifier);
  EXPECT_EQ(value->SetEncoded(signatureBe.data(), static_cast<uint32_t>(signatureBe.size()), 0, 1), kOk);
  return verifier.Verify(BytesOf(representative), static_cast<uint32_t>(representative.size()), value.get());
}

}  // namespace cryptolib::test
