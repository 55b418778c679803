// DSTU 4145 signing and verification through EVP with the velmar engine on
// uacurve257 and uacurve431, beside OpenSSL's ECDSA through EVP on the binary
// curves of similar size, sect283r1 and sect409r1. Each signs a 32-byte hash.
#include <benchmark/benchmark.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <map>
#include <string>
#include <vector>

#include "bench/bench_engine.h"

namespace {

// A key made once per curve: DSTU 4145 through the engine, ECDSA by OpenSSL.
EVP_PKEY* Key(const std::string& curve) {
  static std::map<std::string, EVP_PKEY*> keys;
  EVP_PKEY*& key = keys[curve];
  if (key != nullptr) return key;
  if (curve.rfind("uacurve", 0) == 0) {
    if (VelmarEngine() == nullptr) return nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(NID_dstu4145le, VelmarEngine());
    if (ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_ctrl_str(ctx, "curve", curve.c_str()) == 1)
      EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
  } else {
    key = EVP_EC_gen(curve.c_str());
  }
  return key;
}

ENGINE* EngineFor(const std::string& curve) { return curve.rfind("uacurve", 0) == 0 ? VelmarEngine() : nullptr; }

const std::vector<unsigned char> kHash(32, 0x5A);

std::vector<unsigned char> Signature(const std::string& curve) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Key(curve), EngineFor(curve));
  std::vector<unsigned char> out(256);
  size_t length = out.size();
  if (ctx == nullptr || EVP_PKEY_sign_init(ctx) != 1 ||
      EVP_PKEY_sign(ctx, out.data(), &length, kHash.data(), kHash.size()) != 1)
    length = 0;
  EVP_PKEY_CTX_free(ctx);
  out.resize(length);
  return out;
}

void BM_Sign(benchmark::State& state, const std::string& curve) {
  if (Key(curve) == nullptr) {
    state.SkipWithError("no key");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Signature(curve));
}

void BM_Verify(benchmark::State& state, const std::string& curve) {
  const std::vector<unsigned char> signature = Key(curve) != nullptr ? Signature(curve) : std::vector<unsigned char>{};
  if (signature.empty()) {
    state.SkipWithError("no signature");
    return;
  }
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Key(curve), EngineFor(curve));
    EVP_PKEY_verify_init(ctx);
    benchmark::DoNotOptimize(EVP_PKEY_verify(ctx, signature.data(), signature.size(), kHash.data(), kHash.size()));
    EVP_PKEY_CTX_free(ctx);
  }
}

BENCHMARK_CAPTURE(BM_Sign, dstu4145_uacurve257, std::string("uacurve257"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sign, ecdsa_sect283r1, std::string("sect283r1"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sign, dstu4145_uacurve431, std::string("uacurve431"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sign, ecdsa_sect409r1, std::string("sect409r1"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Verify, dstu4145_uacurve257, std::string("uacurve257"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Verify, ecdsa_sect283r1, std::string("sect283r1"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Verify, dstu4145_uacurve431, std::string("uacurve431"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Verify, ecdsa_sect409r1, std::string("sect409r1"))->Unit(benchmark::kMicrosecond);

}  // namespace
