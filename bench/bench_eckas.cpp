// ECKAS-DH1 on the DSTU 4145 curves of 257 and 431 bits beside OpenSSL's
// ECDH in cofactor mode on the same curves (explicit GF(2^m) groups). One
// derivation as the engine does it: ours with the factory calls (private
// side, peer key object, unchecked key, agreement, read-out), OpenSSL with
// its context, peer and derivation.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "cryptolib/ec/binary_curve_parameters.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ikas_keys.h"
#include "cryptolib/rng/rng_factory.h"

namespace {

using namespace cryptolib;

const BinaryCurveParameters& CurveOf(int64_t m) { return m == 257 ? kDstu257Parameters : kDstu431Parameters; }

// An EC_GROUP of the curve, from its published values.
EC_GROUP* DstuGroup(int64_t m) {
  const BinaryCurveParameters& c = CurveOf(m);
  BIGNUM *p = BN_new(), *a = BN_new(), *b = nullptr, *n = nullptr, *x = nullptr, *y = nullptr, *h = BN_new();
  for (int e : m == 257 ? std::vector<int>{257, 12, 0} : std::vector<int>{431, 5, 3, 1, 0}) BN_set_bit(p, e);
  BN_set_word(a, c.a);
  BN_set_word(h, c.h);
  BN_hex2bn(&b, c.b);
  BN_hex2bn(&n, c.n);
  BN_hex2bn(&x, c.gx);
  BN_hex2bn(&y, c.gy);
  EC_GROUP* group = EC_GROUP_new_curve_GF2m(p, a, b, nullptr);
  EC_POINT* g = EC_POINT_new(group);
  EC_POINT_set_affine_coordinates(group, g, x, y, nullptr);
  EC_GROUP_set_generator(group, g, n, h);
  EC_POINT_free(g);
  for (BIGNUM* v : {p, a, b, n, x, y, h}) BN_free(v);
  return group;
}

EVP_PKEY* GeneratedKey(const EC_GROUP* group) {
  EC_KEY* key = EC_KEY_new();
  EC_KEY_set_group(key, group);
  EC_KEY_generate_key(key);
  EVP_PKEY* pkey = EVP_PKEY_new();
  EVP_PKEY_assign_EC_KEY(pkey, key);
  return pkey;
}

// Our own key and the peer's point (x then y, little-endian), as the engine
// holds them.
struct Keys {
  IRNG* rng = nullptr;
  std::vector<uint8_t> own, peer;

  explicit Keys(uint32_t m) {
    CreateRNG(0x07000361, &rng);
    rng->Instantiate(nullptr, 0);
    for (std::vector<uint8_t>* out : {&own, &peer}) {
      IKASPrivateKey* kas = nullptr;
      CreateKeyAgreement(0x06110040, rng, m, 0, 0, &kas);
      kas->GeneratePrivateKey();
      out->resize(1024);
      uint32_t length = 1024;
      if (out == &own) {
        kas->GetPrivateKey(out->data(), &length);
      } else {
        IKASPublicKey* pub = nullptr;
        kas->ComputePublicKey(&pub);
        pub->GetPublicKey(out->data(), &length, 0);
        pub->Release();
      }
      out->resize(length);
      kas->Release();
    }
  }
  ~Keys() { rng->Release(); }
};

void BM_EckasDh1(benchmark::State& state) {
  const auto m = static_cast<uint32_t>(state.range(0));
  Keys keys(m);
  uint8_t secret[256];
  for (auto _ : state) {
    IKASPrivateKey *own = nullptr, *second = nullptr;
    IKASPublicKey* peer = nullptr;
    CreateKeyAgreement(0x06110040, keys.rng, m, 0, 0, &own);
    CreateKeyAgreement(0x06110040, keys.rng, m, 0, 0, &second);
    second->NewPublicKey(&peer);
    own->SetPrivateKey(keys.own.data(), static_cast<uint32_t>(keys.own.size()), 0);
    peer->SetPublicKey(keys.peer.data(), static_cast<uint32_t>(keys.peer.size()), 0, 0);
    uint32_t length = sizeof secret;
    if (own->Agree(peer) != 0 || own->GetKeyMaterial(0, secret, &length) != 0) state.SkipWithError("refused");
    benchmark::DoNotOptimize(secret);
    peer->Release();
    second->Release();
    own->Release();
  }
}

void BM_OpensslEcdhCofactor(benchmark::State& state) {
  EC_GROUP* group = DstuGroup(state.range(0));
  EVP_PKEY *own = GeneratedKey(group), *peer = GeneratedKey(group);
  uint8_t secret[256];
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
    size_t length = sizeof secret;
    if (EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_CTX_set_ecdh_cofactor_mode(ctx, 1) != 1 ||
        EVP_PKEY_derive_set_peer(ctx, peer) != 1 || EVP_PKEY_derive(ctx, secret, &length) != 1)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(secret);
    EVP_PKEY_CTX_free(ctx);
  }
  EVP_PKEY_free(peer);
  EVP_PKEY_free(own);
  EC_GROUP_free(group);
}

BENCHMARK(BM_EckasDh1)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpensslEcdhCofactor)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);

}  // namespace
