// Ed25519 and Ed448 signing and verification, X25519 and X448 key
// generation and derivation, ours (factory call included) beside OpenSSL's
// EVP on the same keys and messages. The argument is the curve size.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/front/ikas_keys.h"
#include "cryptolib/front/isignature.h"
#include "bench/bench_openssl_rng.h"
#include "cryptolib/rng/rng_factory.h"

namespace {

using namespace cryptolib;

constexpr uint32_t kEdDSACode = 0x0420002a;
constexpr uint32_t kXCode = 0x062A0049;

IRNG* Generator() {
  static IRNG* rng = [] {
    IRNG* r = nullptr;
    CreateRNG(0x07000361, &r);
    r->Instantiate(nullptr, 0);
    return r;
  }();
  return rng;
}

uint32_t KeyBytes(int64_t bits) { return bits == 255 ? 32 : 57; }
uint32_t XBytes(int64_t bits) { return bits == 255 ? 32 : 56; }
int EdType(int64_t bits) { return bits == 255 ? EVP_PKEY_ED25519 : EVP_PKEY_ED448; }
int XType(int64_t bits) { return bits == 255 ? EVP_PKEY_X25519 : EVP_PKEY_X448; }

const std::vector<uint8_t> kMessage(64, 0x5A);

// A signer of the curve with a key, its public key and the plain variant.
IDSPrivateKey* MadeSigner(int64_t bits, const std::vector<uint8_t>& secret, IDSPublicKey** verifier) {
  IDSPrivateKey* signer = nullptr;
  CreateSignature(kEdDSACode, Generator(), static_cast<uint32_t>(bits), 0, 0, &signer);
  signer->SetPrivateKey(secret.data(), static_cast<uint32_t>(secret.size()), 0, 0);
  const uint8_t variant[4] = {static_cast<uint8_t>(bits == 255 ? 2 : 0), 0, 0, 0};
  signer->SetParam(1, variant, 4, 0);
  signer->GetPublicKey(verifier);
  return signer;
}

void OursEdDSASign(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> secret(KeyBytes(bits), 0x31);
  for (auto _ : state) {
    IDSPublicKey* verifier = nullptr;
    IDSPrivateKey* signer = MadeSigner(bits, secret, &verifier);
    ISignature* sig = nullptr;
    signer->CreateSignature(&sig);
    benchmark::DoNotOptimize(signer->Sign(kMessage.data(), static_cast<uint32_t>(kMessage.size()), sig));
    sig->Release();
    verifier->Release();
    signer->Release();
  }
}

void OpensslEdDSASign(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> secret(KeyBytes(bits), 0x31);
  uint8_t sig[114];
  for (auto _ : state) {
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EdType(bits), nullptr, secret.data(), secret.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    benchmark::DoNotOptimize(EVP_DigestSign(ctx, sig, &length, kMessage.data(), kMessage.size()));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
  }
}

void OursEdDSAVerify(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> secret(KeyBytes(bits), 0x31);
  IDSPublicKey* made = nullptr;
  IDSPrivateKey* signer = MadeSigner(bits, secret, &made);
  ISignature* sig = nullptr;
  signer->CreateSignature(&sig);
  signer->Sign(kMessage.data(), static_cast<uint32_t>(kMessage.size()), sig);
  std::vector<uint8_t> encoding(KeyBytes(bits));
  uint32_t length = static_cast<uint32_t>(encoding.size());
  made->GetPublicKey(encoding.data(), &length, 2);
  for (auto _ : state) {
    IDSPrivateKey* fresh = nullptr;
    CreateSignature(kEdDSACode, nullptr, static_cast<uint32_t>(bits), 0, 0, &fresh);
    const uint8_t variant[4] = {static_cast<uint8_t>(bits == 255 ? 2 : 0), 0, 0, 0};
    fresh->SetParam(1, variant, 4, 0);
    IDSPublicKey* verifier = nullptr;
    fresh->CreatePublicKey(&verifier);
    verifier->SetPublicKey(encoding.data(), length, 0, 0);
    benchmark::DoNotOptimize(verifier->Verify(kMessage.data(), static_cast<uint32_t>(kMessage.size()), sig));
    verifier->Release();
    fresh->Release();
  }
  sig->Release();
  made->Release();
  signer->Release();
}

void OpensslEdDSAVerify(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> secret(KeyBytes(bits), 0x31);
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EdType(bits), nullptr, secret.data(), secret.size());
  std::vector<uint8_t> pub(KeyBytes(bits)), sig(2 * KeyBytes(bits));
  size_t pubLength = pub.size(), sigLength = sig.size();
  EVP_PKEY_get_raw_public_key(key, pub.data(), &pubLength);
  EVP_MD_CTX* signCtx = EVP_MD_CTX_new();
  EVP_DigestSignInit(signCtx, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(signCtx, sig.data(), &sigLength, kMessage.data(), kMessage.size());
  for (auto _ : state) {
    EVP_PKEY* publicKey = EVP_PKEY_new_raw_public_key(EdType(bits), nullptr, pub.data(), pub.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, publicKey);
    benchmark::DoNotOptimize(EVP_DigestVerify(ctx, sig.data(), sig.size(), kMessage.data(), kMessage.size()));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(publicKey);
  }
  EVP_MD_CTX_free(signCtx);
  EVP_PKEY_free(key);
}

void OursXKeyGeneration(benchmark::State& state) {
  const int64_t bits = state.range(0);
  for (auto _ : state) {
    IKASPrivateKey* key = nullptr;
    CreateKeyAgreement(kXCode, Generator(), static_cast<uint32_t>(bits), 0, 0, &key);
    key->GeneratePrivateKey();
    IKASPublicKey* pub = nullptr;
    benchmark::DoNotOptimize(key->ComputePublicKey(&pub));
    pub->Release();
    key->Release();
  }
}

// The same with OpenSSL's RAND_bytes as the key's generator: the curve work
// and the draw OpenSSL's key generation also makes.
void OursXKeyGenerationOpensslRng(benchmark::State& state) {
  const int64_t bits = state.range(0);
  for (auto _ : state) {
    IKASPrivateKey* key = nullptr;
    CreateKeyAgreement(kXCode, &SharedOpensslRng(), static_cast<uint32_t>(bits), 0, 0, &key);
    key->GeneratePrivateKey();
    IKASPublicKey* pub = nullptr;
    benchmark::DoNotOptimize(key->ComputePublicKey(&pub));
    pub->Release();
    key->Release();
  }
}

void OpensslXKeyGeneration(benchmark::State& state) {
  const char* name = state.range(0) == 255 ? "X25519" : "X448";
  for (auto _ : state) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, name);
    benchmark::DoNotOptimize(key);
    EVP_PKEY_free(key);
  }
}

// The public value of a fixed private key, without the generator's draw.
void OursXPublicValue(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> scalar(XBytes(bits), 0x47);
  for (auto _ : state) {
    IKASPrivateKey* key = nullptr;
    CreateKeyAgreement(kXCode, Generator(), static_cast<uint32_t>(bits), 0, 0, &key);
    key->SetPrivateKey(scalar.data(), static_cast<uint32_t>(scalar.size()), 0);
    IKASPublicKey* pub = nullptr;
    benchmark::DoNotOptimize(key->ComputePublicKey(&pub));
    pub->Release();
    key->Release();
  }
}

void OpensslXPublicValue(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> scalar(XBytes(bits), 0x47);
  for (auto _ : state) {
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(XType(bits), nullptr, scalar.data(), scalar.size());
    benchmark::DoNotOptimize(key);
    EVP_PKEY_free(key);
  }
}

// One derivation: the private key is made once, as a caller keeps it; each
// call decodes the peer's value and derives. OpenSSL computes the public
// value when it makes a private key, which ours does only when asked, so
// making the key inside the loop would time different work on each side.
void OursXDerivation(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> scalar(XBytes(bits), 0x47);
  std::vector<uint8_t> u(XBytes(bits), 0), secret(XBytes(bits));
  u[0] = bits == 255 ? 9 : 5;
  IKASPrivateKey* key = nullptr;
  CreateKeyAgreement(kXCode, Generator(), static_cast<uint32_t>(bits), 0, 0, &key);
  key->SetPrivateKey(scalar.data(), static_cast<uint32_t>(scalar.size()), 0);
  for (auto _ : state) {
    IKASPublicKey* peer = nullptr;
    key->NewPublicKey(&peer);
    peer->SetPublicKey(u.data(), static_cast<uint32_t>(u.size()), 0, 0);
    key->Agree(peer);
    uint32_t length = static_cast<uint32_t>(secret.size());
    benchmark::DoNotOptimize(key->GetKeyMaterial(0, secret.data(), &length));
    peer->Release();
  }
  key->Release();
}

void OpensslXDerivation(benchmark::State& state) {
  const int64_t bits = state.range(0);
  const std::vector<uint8_t> scalar(XBytes(bits), 0x47);
  std::vector<uint8_t> u(XBytes(bits), 0), secret(XBytes(bits));
  u[0] = bits == 255 ? 9 : 5;
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(XType(bits), nullptr, scalar.data(), scalar.size());
  for (auto _ : state) {
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(XType(bits), nullptr, u.data(), u.size());
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = secret.size();
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, peer);
    benchmark::DoNotOptimize(EVP_PKEY_derive(ctx, secret.data(), &length));
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
  }
  EVP_PKEY_free(key);
}

BENCHMARK(OursEdDSASign)->Arg(255)->Arg(448);
BENCHMARK(OpensslEdDSASign)->Arg(255)->Arg(448);
BENCHMARK(OursEdDSAVerify)->Arg(255)->Arg(448);
BENCHMARK(OpensslEdDSAVerify)->Arg(255)->Arg(448);
BENCHMARK(OursXKeyGeneration)->Arg(255)->Arg(448);
BENCHMARK(OursXKeyGenerationOpensslRng)->Arg(255)->Arg(448);
BENCHMARK(OpensslXKeyGeneration)->Arg(255)->Arg(448);
BENCHMARK(OursXPublicValue)->Arg(255)->Arg(448);
BENCHMARK(OpensslXPublicValue)->Arg(255)->Arg(448);
BENCHMARK(OursXDerivation)->Arg(255)->Arg(448);
BENCHMARK(OpensslXDerivation)->Arg(255)->Arg(448);

}  // namespace
