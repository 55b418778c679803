// Random bytes: RAND_bytes served by the velmar engine's generator beside
// RAND_bytes served by OpenSSL's own (its public CTR-DRBG, AES-256), the same
// call on the same path, only the method behind it differs.
//
// The engine row uses the engine instance the other engine rows share and
// makes it the random method only while it runs: the process's default
// method is back in place when the row ends, so no later row draws from the
// engine unawares.
#include <benchmark/benchmark.h>
#include <openssl/engine.h>
#include <openssl/rand.h>

#include <vector>

#include "bench/bench_engine.h"

namespace {

void DrawRandBytes(benchmark::State& state) {
  std::vector<unsigned char> out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
      state.SkipWithError("RAND_bytes failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Makes the engine the random method for its lifetime, then gives the
// default method back.
class EngineRandScope {
 public:
  explicit EngineRandScope(ENGINE* engine) : active_(engine != nullptr && RAND_set_rand_engine(engine) == 1) {}
  ~EngineRandScope() {
    if (active_) RAND_set_rand_engine(nullptr);
  }
  EngineRandScope(const EngineRandScope&) = delete;
  EngineRandScope& operator=(const EngineRandScope&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_;
};

void BM_VelmarEngine_RAND_bytes(benchmark::State& state) {
  const EngineRandScope scope(VelmarEngine());
  if (!scope.Active() || RAND_get_rand_method() != ENGINE_get_RAND(VelmarEngine())) {
    state.SkipWithError("the engine could not be made the random method");
    return;
  }
  DrawRandBytes(state);
}

void BM_OpenSSL_RAND_bytes(benchmark::State& state) {
  if (RAND_get_rand_method() != RAND_OpenSSL()) {
    state.SkipWithError("RAND_bytes is not served by OpenSSL's own method");
    return;
  }
  DrawRandBytes(state);
}

}  // namespace

BENCHMARK(BM_VelmarEngine_RAND_bytes)->Arg(32)->Arg(1024)->Arg(65536);
BENCHMARK(BM_OpenSSL_RAND_bytes)->Arg(32)->Arg(1024)->Arg(65536);
