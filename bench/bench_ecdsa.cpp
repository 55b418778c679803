// ECDSA signing and verification on P-256, P-384, P-521, B-283,
// brainpoolP256r1 and secp256k1 beside OpenSSL's ECDSA on the same curves,
// and EC-GDSA verification on P-256 (OpenSSL has no EC-GDSA: its ECDSA
// check on P-256 is the row beside it, the same two-point multiplication).
// Ours counts what the engine pays for each operation: the signer from the
// dispatcher by code, the key loaded, the signature value made, the
// operation, everything released. Signing draws k from the library's
// default generator (DSTU 4145-2002 over GOST 28147), as the engine does;
// its twin row gives the signer OpenSSL's RAND_bytes instead, so that the
// curve work is measured on its own beside OpenSSL's, which draws from that.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <vector>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/rng/rng_factory.h"
#include "bench/bench_openssl_rng.h"
#include "bench/openssl_ecdsa_loops.h"

namespace {

using namespace cryptolib;

struct Curve {
  uint32_t code, size;
  int nid;
};

const Curve kCurves[] = {
    {0x04140021, 256, NID_X9_62_prime256v1}, {0x04140021, 384, NID_secp384r1},
    {0x04140021, 521, NID_secp521r1},        {0x04130021, 283, NID_sect283r1},
    {0x04260021, 256, NID_brainpoolP256r1},  {0x04270021, 256, NID_secp256k1},
};

// EC-GDSA on P-256.
const Curve kEcgdsaP256 = {0x04140022, 256, NID_X9_62_prime256v1};

// A key pair, its encodings as the engine keeps them, and a signature.
struct Keys {
  const Curve& curve;
  IRNG* rng = nullptr;
  std::vector<uint8_t> d, q, signature, hash = std::vector<uint8_t>(32, 0xA5);

  explicit Keys(const Curve& c) : curve(c) {
    CreateRNG(0x07000361, &rng);
    rng->Instantiate(nullptr, 0);
    IDSPrivateKey* signer = nullptr;
    CreateSignature(c.code, rng, c.size, 0, 0, &signer);
    signer->GenerateKeyPair();
    uint32_t length = 0;
    signer->GetPrivateKey(nullptr, &length, 0);
    d.resize(length);
    signer->GetPrivateKey(d.data(), &length, 0);
    IDSPublicKey* pub = nullptr;
    signer->GetPublicKey(&pub);
    length = 0;
    pub->GetPublicKey(nullptr, &length, 0);
    q.resize(length);
    pub->GetPublicKey(q.data(), &length, 0);
    ISignature* sig = nullptr;
    signer->CreateSignature(&sig);
    signer->Sign(hash.data(), 32, sig);
    signature.resize(sig->GetEncodedSize());
    length = static_cast<uint32_t>(signature.size());
    sig->GetEncoded(signature.data(), &length, 0, 0);
    signature.resize(length);
    sig->Release();
    pub->Release();
    signer->Release();
  }
  ~Keys() { rng->Release(); }

  // k from `generator`, by default the library's.
  int32_t Sign(IRNG* generator = nullptr) const {
    IDSPrivateKey* signer = nullptr;
    CreateSignature(curve.code, generator != nullptr ? generator : rng, curve.size, 0, 0, &signer);
    signer->SetPrivateKey(d.data(), static_cast<uint32_t>(d.size()), 0, 0);
    ISignature* sig = nullptr;
    signer->CreateSignature(&sig);
    const int32_t status = signer->Sign(hash.data(), 32, sig);
    sig->Release();
    signer->Release();
    return status;
  }

  int32_t Verify() const {
    IDSPrivateKey* signer = nullptr;
    CreateSignature(curve.code, nullptr, curve.size, 0, 0, &signer);
    IDSPublicKey* pub = nullptr;
    signer->CreatePublicKey(&pub);
    pub->SetPublicKey(q.data(), static_cast<uint32_t>(q.size()), 0, 0);
    ISignature* sig = nullptr;
    pub->CreateSignature(&sig);
    sig->SetEncoded(signature.data(), static_cast<uint32_t>(signature.size()), 0, 0);
    const int32_t status = pub->Verify(hash.data(), 32, sig);
    sig->Release();
    pub->Release();
    signer->Release();
    return status;
  }
};

void BM_EcdsaSign(benchmark::State& state) {
  const Keys keys(kCurves[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(keys.Sign());
}

void BM_EcdsaSignOpensslRng(benchmark::State& state) {
  const Keys keys(kCurves[state.range(0)]);
  if (keys.Sign(&SharedOpensslRng()) != 0) state.SkipWithError("signing refused");
  for (auto _ : state) benchmark::DoNotOptimize(keys.Sign(&SharedOpensslRng()));
}

void VerifyLoop(benchmark::State& state, const Curve& curve) {
  const Keys keys(curve);
  if (keys.Verify() != 0) state.SkipWithError("signature refused");
  for (auto _ : state) benchmark::DoNotOptimize(keys.Verify());
}

void BM_EcdsaVerify(benchmark::State& state) { VerifyLoop(state, kCurves[state.range(0)]); }

void BM_EcgdsaVerifyP256(benchmark::State& state) { VerifyLoop(state, kEcgdsaP256); }

void BM_OpensslEcdsaSign(benchmark::State& state) { OpensslEcdsaSignLoop(state, kCurves[state.range(0)].nid); }

void BM_OpensslEcdsaVerify(benchmark::State& state) { OpensslEcdsaVerifyLoop(state, kCurves[state.range(0)].nid); }

// Arguments: 0 P-256, 1 P-384, 2 P-521, 3 B-283, 4 brainpoolP256r1, 5 secp256k1.
void Curves(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < 6; ++i) b->Arg(i);
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_EcdsaSign)->Apply(Curves);
BENCHMARK(BM_EcdsaSignOpensslRng)->Apply(Curves);
BENCHMARK(BM_OpensslEcdsaSign)->Apply(Curves);
BENCHMARK(BM_EcdsaVerify)->Apply(Curves);
BENCHMARK(BM_OpensslEcdsaVerify)->Apply(Curves);
BENCHMARK(BM_EcgdsaVerifyP256)->Unit(benchmark::kMicrosecond);
