/*
 * Runs X25519 and X448 twice over, through the library's reference-counted key objects and through
 * OpenSSL's EVP interface, with plain byte strings in and out so that tests can compare the two.
 * On the library side a private object takes the scalar, makes the peer object that takes u,
 * agrees with it and then hands out the secret. Failures come back as a status or an empty string.
 */
#include "tests/cryptolib/rfc7748/x25519_test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "cryptolib/front/asym_dispatch.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {

namespace {

// Lets unique_ptr give up its reference through Release, as these interface objects are not
// deleted directly.
struct Releaser {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) p->Release();
  }
};

// One generator serves all key objects made here. Being static it outlives the helpers' local
// keys, and its state carries on from one call to the next.
SeededRng& Generator() {
  static SeededRng rng;
  return rng;
}

int OpensslType(uint32_t bits) { return bits == 255 ? EVP_PKEY_X25519 : EVP_PKEY_X448; }

}  // namespace

IKASPrivateKey* NewXAgreement(uint32_t bits, uint32_t mode) {
  IKASPrivateKey* key = nullptr;
  EXPECT_EQ(CreateKeyAgreement(kRFC7748Code, &Generator(), bits, 0, mode, &key), 0);
  return key;
}

// Each step runs only while the status is 0, so the result holds the first failure and the secret
// stays empty unless Agree succeeded. With no key object the status stays at its initial -1.
XResult XAgree(uint32_t bits, const Bytes& scalar, const Bytes& u, uint8_t check) {
  XResult r;
  std::unique_ptr<IKASPrivateKey, Releaser> own(NewXAgreement(bits));
  if (own == nullptr) return r;
  r.status = own->SetPrivateKey(scalar.data(), static_cast<uint32_t>(scalar.size()), 0);
  IKASPublicKey* peerRaw = nullptr;
  if (r.status == 0) r.status = own->NewPublicKey(&peerRaw);
  std::unique_ptr<IKASPublicKey, Releaser> peer(peerRaw);
  if (r.status == 0) r.status = peer->SetPublicKey(u.data(), static_cast<uint32_t>(u.size()), check, 0);
  if (r.status == 0) r.status = own->Agree(peer.get());
  if (r.status == 0) {
    r.secret.assign(XBytes(bits), 0);
    // Passed in as the buffer's capacity: 32 bytes for 255 bits, 56 for 448.
    uint32_t length = static_cast<uint32_t>(r.secret.size());
    r.status = own->GetKeyMaterial(0, r.secret.data(), &length);
  }
  return r;
}

Bytes XPublic(uint32_t bits, const Bytes& scalar) {
  std::unique_ptr<IKASPrivateKey, Releaser> own(NewXAgreement(bits));
  if (own == nullptr || own->SetPrivateKey(scalar.data(), static_cast<uint32_t>(scalar.size()), 0) != 0) return {};
  IKASPublicKey* pubRaw = nullptr;
  if (own->ComputePublicKey(&pubRaw) != 0) return {};
  std::unique_ptr<IKASPublicKey, Releaser> pub(pubRaw);
  Bytes u(XBytes(bits));
  uint32_t length = static_cast<uint32_t>(u.size());
  if (pub->GetPublicKey(u.data(), &length, 1) != 0) return {};
  return u;
}

Bytes OpensslXPublic(uint32_t bits, const Bytes& scalar) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(OpensslType(bits), nullptr, scalar.data(), scalar.size());
  Bytes u(XBytes(bits));
  size_t length = u.size();
  const bool ok = key != nullptr && EVP_PKEY_get_raw_public_key(key, u.data(), &length) == 1;
  EVP_PKEY_free(key);
  return ok ? u : Bytes();
}

Bytes OpensslXDerive(uint32_t bits, const Bytes& scalar, const Bytes& peerU) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(OpensslType(bits), nullptr, scalar.data(), scalar.size());
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(OpensslType(bits), nullptr, peerU.data(), peerU.size());
  EVP_PKEY_CTX* ctx = key != nullptr ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
  Bytes secret(XBytes(bits));
  size_t length = secret.size();
  // The chain stops at the first refusal, such as an all-zero X25519 result from a u of small
  // order. The frees below accept null, so one exit serves each outcome.
  const bool ok = ctx != nullptr && peer != nullptr && EVP_PKEY_derive_init(ctx) == 1 &&
                  EVP_PKEY_derive_set_peer(ctx, peer) == 1 && EVP_PKEY_derive(ctx, secret.data(), &length) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  EVP_PKEY_free(key);
  return ok ? secret : Bytes();
}

}  // namespace cryptolib::test
