// DSTU 4145 signing and verification on the 257- and 431-bit curves beside
// OpenSSL's ECDSA on the binary curves of nearby size, sect283r1 and
// sect409r1. Signing counts the pre-signature (one base-point
// multiplication) and the signature itself; verifying, two multiplications.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <vector>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/rng/rng_factory.h"
#include "bench/openssl_ecdsa_loops.h"

namespace {

using namespace cryptolib;

struct Dstu {
  IRNG* rng = nullptr;
  IDSPrivateKey* signer = nullptr;
  IDSPublicKey* verifier = nullptr;
  ISignature* signature = nullptr;
  std::vector<uint8_t> hash = std::vector<uint8_t>(32, 0xA5);

  explicit Dstu(uint32_t m) {
    CreateRNG(0x07000361, &rng);
    rng->Instantiate(nullptr, 0);
    CreateSignature(0x04110020, rng, m, 0, 0, &signer);
    signer->GenerateKeyPair();
    signer->GetPublicKey(&verifier);
    signer->CreateSignature(&signature);
    signer->PreSign(nullptr);
    signer->Sign(hash.data(), 32, signature);
  }
  ~Dstu() {
    signature->Release();
    verifier->Release();
    signer->Release();
    rng->Release();
  }
};

void BM_Dstu4145Sign(benchmark::State& state) {
  Dstu d(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    d.signer->PreSign(nullptr);
    benchmark::DoNotOptimize(d.signer->Sign(d.hash.data(), 32, d.signature));
  }
}

void BM_Dstu4145Verify(benchmark::State& state) {
  Dstu d(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(d.verifier->Verify(d.hash.data(), 32, d.signature));
  if (d.verifier->Verify(d.hash.data(), 32, d.signature) != 0) state.SkipWithError("signature refused");
}

int CurveOf(int64_t bits) { return bits == 283 ? NID_sect283r1 : NID_sect409r1; }

void BM_OpensslEcdsaSign(benchmark::State& state) { OpensslEcdsaSignLoop(state, CurveOf(state.range(0))); }

void BM_OpensslEcdsaVerify(benchmark::State& state) { OpensslEcdsaVerifyLoop(state, CurveOf(state.range(0))); }

}  // namespace

BENCHMARK(BM_Dstu4145Sign)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpensslEcdsaSign)->Arg(283)->Arg(409)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dstu4145Verify)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpensslEcdsaVerify)->Arg(283)->Arg(409)->Unit(benchmark::kMicrosecond);
