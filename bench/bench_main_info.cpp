// Reference point for the benchmark binary: OpenSSL's SHA-256 on 1 KiB.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

static void BM_OpenSSL_SHA256_1KiB(benchmark::State& state) {
  std::vector<unsigned char> data(1024, 0xA5);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_OpenSSL_SHA256_1KiB);
