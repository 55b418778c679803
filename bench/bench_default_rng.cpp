// The library's default generator (DSTU 4145-2002 over GOST 28147, the one
// key generation and signing draw from) per request size, beside OpenSSL's
// RAND_bytes (its CTR-DRBG).
#include <benchmark/benchmark.h>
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

}  // namespace

BENCHMARK(DefaultRngBytes)->Name("DefaultRng/bytes/ours")->Arg(32)->Arg(1024);
BENCHMARK(OpensslRandBytes)->Name("DefaultRng/bytes/OpenSSL")->Arg(32)->Arg(1024);
