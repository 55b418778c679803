// Pieces every key-agreement test uses, whatever the curve: owning handles
// of the library's objects, the byte forms they give out, and OpenSSL's
// EVP_PKEY_derive as the oracle of a Diffie-Hellman value.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/ikas_keys.h"

namespace cryptolib::eckas::test {

using Bytes = std::vector<uint8_t>;

struct KasRelease {
  void operator()(IKASPrivateKey* p) const { p->Release(); }
  void operator()(IKASPublicKey* p) const { p->Release(); }
};
using Kas = std::unique_ptr<IKASPrivateKey, KasRelease>;
using Pub = std::unique_ptr<IKASPublicKey, KasRelease>;

// Little-endian bytes of a number, `length` long.
inline Bytes LeBytes(const BIGNUM* bn, size_t length) {
  Bytes be(length);
  EXPECT_EQ(static_cast<int>(length), BN_bn2binpad(bn, be.data(), static_cast<int>(length)));
  return Bytes(be.rbegin(), be.rend());
}

// x then y, each L bytes little-endian, of a public-key object.
inline Bytes PointBytes(const IKASPublicKey& key) {
  Bytes out(1024);
  uint32_t length = static_cast<uint32_t>(out.size());
  EXPECT_EQ(kOk, key.GetPublicKey(out.data(), &length, 0));
  out.resize(length);
  return out;
}

inline Pub OwnPublic(const IKASPrivateKey& kas) {
  IKASPublicKey* out = nullptr;
  EXPECT_EQ(kOk, kas.ComputePublicKey(&out));
  return Pub(out);
}

inline Bytes KeyMaterial(const IKASPrivateKey& kas, uint32_t type) {
  Bytes out(4096);
  uint32_t length = static_cast<uint32_t>(out.size());
  const int32_t status = kas.GetKeyMaterial(type, out.data(), &length);
  EXPECT_EQ(kOk, status);
  out.resize(status == kOk ? length : 0);
  return out;
}

// OpenSSL's ECDH value of own's private key and peer's public key,
// big-endian, cofactor mode as given.
inline Bytes EvpDerive(EVP_PKEY* own, EVP_PKEY* peer, bool cofactor) {
  struct Free {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  };
  std::unique_ptr<EVP_PKEY_CTX, Free> ctx(EVP_PKEY_CTX_new(own, nullptr));
  size_t length = 0;
  Bytes out;
  if (ctx && EVP_PKEY_derive_init(ctx.get()) == 1 &&
      EVP_PKEY_CTX_set_ecdh_cofactor_mode(ctx.get(), cofactor ? 1 : 0) == 1 &&
      EVP_PKEY_derive_set_peer(ctx.get(), peer) == 1 && EVP_PKEY_derive(ctx.get(), nullptr, &length) == 1) {
    out.resize(length);
    if (EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1) length = 0;
    out.resize(length);
  }
  if (out.empty()) {
    ADD_FAILURE() << "OpenSSL refused the derivation: " << ERR_error_string(ERR_get_error(), nullptr);
  }
  return out;
}

}  // namespace cryptolib::eckas::test
