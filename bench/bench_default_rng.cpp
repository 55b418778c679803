// The library's default generator (DSTU 4145-2002 over GOST 28147, the one
// key generation and signing draw from) per request size, beside OpenSSL's
// RAND_bytes (its CTR-DRBG); and a process's first draw, made, seeded and
// drawn once (what the engine pays before its first signature), beside a new
// OpenSSL CTR-DRBG instantiated under the primary one and drawn once.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

#include "cryptolib/common/irng.h"
#include "cryptolib/rng/rng_factory.h"

namespace {

using cryptolib::IRNG;

void DefaultRngBytes(benchmark::State& state) {
  IRNG* rng = nullptr;
  if (cryptolib::CreateRNG(0x07000361, &rng) != 0 || rng->Instantiate(nullptr, 0) != 0) {
    state.SkipWithError("the default generator could not be made");
    return;
  }
  std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    rng->GenerateRandom(out.data(), static_cast<uint32_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  rng->Release();
}

void OpensslRandBytes(benchmark::State& state) {
  std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    RAND_bytes(out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Made, instantiated from the operating system, one 32-byte draw (the whole
// 512-byte output cache is filled before its top bytes are served), released.
void DefaultRngFirstDraw(benchmark::State& state) {
  uint8_t out[32];
  for (auto _ : state) {
    IRNG* rng = nullptr;
    if (cryptolib::CreateRNG(0x07000361, &rng) != 0 || rng->Instantiate(nullptr, 0) != 0 ||
        rng->GenerateRandom(out, sizeof out) != 0) {
      if (rng != nullptr) rng->Release();
      state.SkipWithError("the default generator could not be made");
      return;
    }
    rng->Release();
    benchmark::DoNotOptimize(out);
  }
}

void OpensslFirstDraw(benchmark::State& state) {
  EVP_RAND* ctr = EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr);
  EVP_RAND_CTX* primary = RAND_get0_primary(nullptr);
  char cipher[] = "AES-256-CTR";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
                               OSSL_PARAM_construct_end()};
  uint8_t out[32];
  for (auto _ : state) {
    EVP_RAND_CTX* drbg = ctr != nullptr ? EVP_RAND_CTX_new(ctr, primary) : nullptr;
    if (drbg == nullptr || EVP_RAND_instantiate(drbg, 256, 0, nullptr, 0, params) != 1 ||
        EVP_RAND_generate(drbg, out, sizeof out, 256, 0, nullptr, 0) != 1) {
      EVP_RAND_CTX_free(drbg);
      state.SkipWithError("OpenSSL's CTR-DRBG could not be made");
      break;
    }
    EVP_RAND_CTX_free(drbg);
    benchmark::DoNotOptimize(out);
  }
  EVP_RAND_free(ctr);
}

}  // namespace

BENCHMARK(DefaultRngFirstDraw)->Name("DefaultRng/first draw/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpensslFirstDraw)->Name("DefaultRng/first draw/OpenSSL")->Unit(benchmark::kMicrosecond);
BENCHMARK(DefaultRngBytes)->Name("DefaultRng/bytes/ours")->Arg(32)->Arg(1024);
BENCHMARK(OpensslRandBytes)->Name("DefaultRng/bytes/OpenSSL")->Arg(32)->Arg(1024);
