// Random bytes: RAND_bytes served by the velmar engine's generator beside
// OpenSSL's own CTR-DRBG (AES-256) drawn through EVP_RAND.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace {

// The engine loaded once and made the process's random method.
bool EngineIsRandMethod() {
  static const bool loaded = [] {
    ENGINE* e = ENGINE_by_id("dynamic");
    if (e == nullptr) return false;
    const bool ok = ENGINE_ctrl_cmd_string(e, "SO_PATH", VY_ENGINE_PATH, 0) == 1 &&
                    ENGINE_ctrl_cmd_string(e, "LOAD", nullptr, 0) == 1 && RAND_set_rand_engine(e) == 1;
    ENGINE_free(e);
    return ok;
  }();
  return loaded;
}

void BM_VelmarEngine_RAND_bytes(benchmark::State& state) {
  if (!EngineIsRandMethod()) {
    state.SkipWithError("velmar_engine.so could not be loaded");
    return;
  }
  std::vector<unsigned char> out(state.range(0));
  for (auto _ : state) {
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) state.SkipWithError("RAND_bytes failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_OpenSSL_CtrDrbg(benchmark::State& state) {
  EVP_RAND* rand = EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr);
  EVP_RAND_CTX* ctx = rand != nullptr ? EVP_RAND_CTX_new(rand, nullptr) : nullptr;
  char cipher[] = "AES-256-CTR";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
                               OSSL_PARAM_construct_end()};
  if (ctx == nullptr || EVP_RAND_instantiate(ctx, 256, 0, nullptr, 0, params) != 1) {
    state.SkipWithError("CTR-DRBG could not be instantiated");
  } else {
    std::vector<unsigned char> out(state.range(0));
    for (auto _ : state) {
      if (EVP_RAND_generate(ctx, out.data(), out.size(), 256, 0, nullptr, 0) != 1)
        state.SkipWithError("EVP_RAND_generate failed");
      benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  }
  EVP_RAND_CTX_free(ctx);
  EVP_RAND_free(rand);
}

}  // namespace

BENCHMARK(BM_VelmarEngine_RAND_bytes)->Arg(32)->Arg(1024)->Arg(65536);
BENCHMARK(BM_OpenSSL_CtrDrbg)->Arg(32)->Arg(1024)->Arg(65536);
