/*
 * Signs and verifies EdDSA messages through the library's signature objects and, for comparison,
 * through OpenSSL's one-shot EVP calls. On the library side a configured private object is the
 * starting point for both directions: it signs with a secret, or merely creates the public object
 * that verifies. Keys, messages and signatures cross as byte strings, and errors come back as a
 * status, false or an empty string.
 */
#include "tests/cryptolib/rfc8032/eddsa_test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/isignature.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {

// Variant and context are set before any key is loaded, and both callers below rely on getting an
// object configured this way. A refused parameter is recorded as a test failure, yet the object is
// still returned.
IDSPrivateKey* NewEdDSASigner(const EdDSAKind& kind, IRNG* rng, const Bytes& context) {
  IDSPrivateKey* signer = nullptr;
  EXPECT_EQ(CreateSignature(kEdDSACode, rng, kind.bits, 0, 0, &signer), 0);
  if (signer == nullptr) return nullptr;
  // The variant travels as a four-byte little-endian value: 1 becomes 01 00 00 00.
  const uint8_t variant[4] = {static_cast<uint8_t>(kind.variant), 0, 0, 0};
  EXPECT_EQ(signer->SetParam(1, variant, 4, 0), 0);
  // An empty vector's data() may be null, so an empty context is passed as a valid pointer with
  // length 0.
  static const uint8_t none = 0;
  EXPECT_EQ(signer->SetParam(2, context.empty() ? &none : context.data(), static_cast<uint32_t>(context.size()), 0), 0);
  return signer;
}

namespace {

struct Releaser {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) p->Release();
  }
};

// A signature value's byte form as the signer writes it (R || S, flags 0).
Bytes RawSignature(const ISignature& sig) {
  // Ample for R || S, whose longest form is Ed448's 114 bytes. The length goes in as capacity and
  // comes back as the count used below.
  uint8_t buffer[256];
  uint32_t length = sizeof buffer;
  if (sig.GetEncoded(buffer, &length, 0, 0) != 0) return {};
  return Bytes(buffer, buffer + length);
}

}  // namespace

Bytes EdSign(const EdDSAKind& kind, const Bytes& secret, const Bytes& context, const Bytes& message, Bytes* publicKey,
             int32_t* status) {
  // Declared ahead of the signer so that it is destroyed after it; the signer is given its
  // address.
  SeededRng rng;
  std::unique_ptr<IDSPrivateKey, Releaser> signer(NewEdDSASigner(kind, &rng, context));
  if (signer == nullptr) return {};
  int32_t result = signer->SetPrivateKey(secret.data(), static_cast<uint32_t>(secret.size()), 0, 0);
  IDSPublicKey* verifierRaw = nullptr;
  if (result == 0) result = signer->GetPublicKey(&verifierRaw);
  std::unique_ptr<IDSPublicKey, Releaser> verifier(verifierRaw);
  // The public key is written before signing, so the caller has it even if a later step fails.
  if (result == 0 && publicKey != nullptr) {
    publicKey->assign(EdKeyBytes(kind.bits), 0);
    uint32_t length = static_cast<uint32_t>(publicKey->size());
    result = verifier->GetPublicKey(publicKey->data(), &length, 2);
  }
  ISignature* sigRaw = nullptr;
  if (result == 0) result = signer->CreateSignature(&sigRaw);
  std::unique_ptr<ISignature, Releaser> sig(sigRaw);
  if (result == 0) result = signer->Sign(message.data(), static_cast<uint32_t>(message.size()), sig.get());
  if (status != nullptr) *status = result;
  return result == 0 ? RawSignature(*sig) : Bytes();
}

// Returns 0 for an accepted signature, otherwise the status of the first step that failed, so a
// refused key or encoding ends the call before Verify. The private object has neither generator
// nor secret here; it serves only to create the public object with the right variant and context.
// -2 means that it could not be made.
int32_t EdVerify(const EdDSAKind& kind, const Bytes& publicKey, const Bytes& context, const Bytes& message,
                 const Bytes& signature, uint8_t validate) {
  std::unique_ptr<IDSPrivateKey, Releaser> signer(NewEdDSASigner(kind, nullptr, context));
  if (signer == nullptr) return -2;
  IDSPublicKey* verifierRaw = nullptr;
  int32_t status = signer->CreatePublicKey(&verifierRaw);
  std::unique_ptr<IDSPublicKey, Releaser> verifier(verifierRaw);
  if (status != 0) return status;
  status = verifier->SetPublicKey(publicKey.data(), static_cast<uint32_t>(publicKey.size()), validate, 0);
  if (status != 0) return status;
  ISignature* sigRaw = nullptr;
  status = verifier->CreateSignature(&sigRaw);
  std::unique_ptr<ISignature, Releaser> sig(sigRaw);
  if (status != 0) return status;
  status = sig->SetEncoded(signature.data(), static_cast<uint32_t>(signature.size()), 0, 0);
  if (status != 0) return status;
  return verifier->Verify(message.data(), static_cast<uint32_t>(message.size()), sig.get());
}

namespace {

int OpensslType(uint32_t bits) { return bits == 255 ? EVP_PKEY_ED25519 : EVP_PKEY_ED448; }

}  // namespace

Bytes OpensslEdSign(uint32_t bits, const Bytes& secret, const Bytes& message) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(OpensslType(bits), nullptr, secret.data(), secret.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // R and S are each as long as a public key, hence twice that length.
  Bytes sig(2 * EdKeyBytes(bits));
  size_t length = sig.size();
  // The digest stays null because EdDSA hashes internally, and OpenSSL takes the whole message in
  // one call instead of in updates. No context is set, so the result compares with the pure
  // variant under an empty context.
  const bool ok = key != nullptr && ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestSign(ctx, sig.data(), &length, message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok ? sig : Bytes();
}

// False covers a key OpenSSL cannot load as well as a signature that does not match.
bool OpensslEdVerify(uint32_t bits, const Bytes& publicKey, const Bytes& message, const Bytes& signature) {
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(OpensslType(bits), nullptr, publicKey.data(), publicKey.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = key != nullptr && ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

Bytes OpensslEdPublic(uint32_t bits, const Bytes& secret) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(OpensslType(bits), nullptr, secret.data(), secret.size());
  Bytes pub(EdKeyBytes(bits));
  size_t length = pub.size();
  const bool ok = key != nullptr && EVP_PKEY_get_raw_public_key(key, pub.data(), &length) == 1;
  EVP_PKEY_free(key);
  return ok ? pub : Bytes();
}

}  // namespace cryptolib::test
