// Kalyna and Kupyna on their row-register path beside the round tables it
// replaces (rows "/vector" and "/tables"; for Kalyna also "/avx2": the AVX2
// rows where the AVX-512 rows would serve runs of blocks, and the AVX2
// one-block registers where one AVX-512 register (GFNI) would serve lone
// blocks and the schedule; for Kupyna "/vector" is the GFNI form, also
// under parameters of the caller's own, and "/avx2" the row registers), and
// Kalyna-128 CTR beside OpenSSL's AES-128-CTR. Run the OpenSSL row with
// OPENSSL_ia32cap="~0x200000200000000" for its code without AES-NI.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/sym/kalyna/kalyna_modes.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

namespace {

using namespace cryptolib;

constexpr int64_t kBytes = 8192;

// The path a row measures: tables, AVX2 rows only, or the default choice.
enum Path { kTables, kAvx2, kVector };

template <class C>
void KalynaCtr(benchmark::State& state, Path path) {
  const bool vector = path != kTables;
  T_DSTU7624_CTR<C> ctr;
  ctr.UseVectorPath(vector, path == kVector);
  std::vector<uint8_t> key(C::kKeyBytes, 0x3C), iv(C::kBlockSize, 0x11), data(kBytes, 0x5A), out(kBytes);
  ctr.SetKey(key.data(), 8 * C::kKeyBytes, true);
  ctr.LoadIV(iv.data(), C::kBlockSize);
  if (ctr.UsesVectorPath() != vector) state.SkipWithError("path not available");
  for (auto _ : state) {
    ctr.CryptBlocks(out.data(), data.data(), uint32_t(kBytes / C::kBlockSize));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// Whole blocks one way (ECB), or one block per call (the chaining modes).
template <class C>
void KalynaBlocks(benchmark::State& state, Path path, bool encrypt, bool oneAtATime) {
  const bool vector = path != kTables;
  C c;
  c.UseVectorPath(vector, path == kVector);
  std::vector<uint8_t> key(C::kKeyBytes, 0x3C), data(kBytes, 0x5A);
  c.SetKey(key.data(), 8 * C::kKeyBytes, encrypt);
  if (c.UsesVectorPath() != vector) state.SkipWithError("path not available");
  const uint32_t blocks = uint32_t(kBytes / C::kBlockSize);
  for (auto _ : state) {
    if (oneAtATime) {
      for (uint32_t i = 0; i < blocks; ++i) {
        uint8_t* b = data.data() + C::kBlockSize * i;
        encrypt ? c.Forward(b, b) : c.Backward(b, b);
      }
    } else if (encrypt) {
      c.EncryptBlocks(data.data(), data.data(), blocks);
    } else {
      c.DecryptBlocks(data.data(), data.data(), blocks);
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// One block per call, each the previous output XORed into new data (CBC
// encryption's chain): the latency of a block rather than the overlap of
// independent ones.
template <class C>
void KalynaChain(benchmark::State& state, Path path) {
  const bool vector = path != kTables;
  C c;
  c.UseVectorPath(vector, path == kVector);
  std::vector<uint8_t> key(C::kKeyBytes, 0x3C), data(kBytes, 0x5A);
  c.SetKey(key.data(), 8 * C::kKeyBytes, true);
  if (c.UsesVectorPath() != vector) state.SkipWithError("path not available");
  const uint32_t blocks = uint32_t(kBytes / C::kBlockSize);
  for (auto _ : state) {
    for (uint32_t i = 1; i < blocks; ++i) {
      uint8_t* b = data.data() + C::kBlockSize * i;
      const uint8_t* previous = b - C::kBlockSize;
      for (uint32_t j = 0; j < C::kBlockSize; ++j) b[j] ^= previous[j];
      c.Forward(b, b);
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

template <class C>
void KalynaSchedule(benchmark::State& state, Path path, bool encrypt) {
  const bool vector = path != kTables;
  C c;
  c.UseVectorPath(vector, path == kVector);
  std::vector<uint8_t> key(C::kKeyBytes, 0x3C);
  for (auto _ : state) {
    c.SetKey(key.data(), 8 * C::kKeyBytes, encrypt);
    ++key[0];
    benchmark::ClobberMemory();
  }
  if (c.UsesVectorPath() != vector) state.SkipWithError("path not available");
}

// kBytes hashed whole, from Init to the value, in every iteration.
template <class H>
void HashRuns(benchmark::State& state, H& h) {
  std::vector<uint8_t> data(kBytes, 0x5A);
  uint8_t digest[H::kHashSize];
  for (auto _ : state) {
    h.Init();
    h.ProcessBlocks(data.data(), uint32_t(kBytes / H::kBlockBytes));
    h.Final(0, 0);
    h.ReadHashValue(digest, H::kHashSize);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

template <class H>
void Kupyna(benchmark::State& state, Path path) {
  H h;
  h.UseVectorPath(path != kTables);
  h.UseGfni(path == kVector);
  if (path == kVector ? !h.UsesGfniPath() : h.UsesVectorPath() != (path == kAvx2))
    state.SkipWithError("path not available");
  HashRuns(state, h);
}

// Under S-boxes and a matrix of the caller's own (the standard's S-boxes
// reversed, the standard's matrix with its first two rows swapped, so not
// circulant): the GFNI form against the tables.
template <class H>
void KupynaOwnParameters(benchmark::State& state, bool vector) {
  H h;
  h.UseVectorPath(vector);
  uint8_t boxes[1024], matrix[64];
  for (int i = 0; i < 1024; ++i) boxes[i] = cryptolib::kKalynaSBoxes[i / 256][255 - i % 256];
  std::memcpy(matrix, cryptolib::kKalynaMds + 8, 8);
  std::memcpy(matrix + 8, cryptolib::kKalynaMds, 8);
  std::memcpy(matrix + 16, cryptolib::kKalynaMds + 16, 48);
  h.SetParam(H::kParamSBoxes, boxes, sizeof boxes);
  h.SetParam(H::kParamMds, matrix, sizeof matrix);
  h.Init();
  if (h.UsesGfniPath() != vector) state.SkipWithError("path not available");
  HashRuns(state, h);
}

void OpenSslAes128Ctr(benchmark::State& state) {
  std::vector<uint8_t> key(16, 0x3C), iv(16, 0x11), data(kBytes, 0x5A), out(kBytes);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key.data(), iv.data());
  int n = 0;
  for (auto _ : state) {
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(kBytes));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
  EVP_CIPHER_CTX_free(ctx);
}

// A row on each path: name/vector and name/tables.
template <class F, class... A>
void OnBothPaths(const std::string& name, F fn, A... args) {
  benchmark::RegisterBenchmark((name + "/vector").c_str(), fn, true, args...);
  benchmark::RegisterBenchmark((name + "/tables").c_str(), fn, false, args...);
}

// The rows of a function that takes a Path: name/vector, name/avx2 (the
// AVX2 rows and one-block registers) and name/tables.
template <class F, class... A>
void OnThreePaths(const std::string& name, F fn, A... args) {
  benchmark::RegisterBenchmark((name + "/vector").c_str(), fn, kVector, args...);
  benchmark::RegisterBenchmark((name + "/avx2").c_str(), fn, kAvx2, args...);
  benchmark::RegisterBenchmark((name + "/tables").c_str(), fn, kTables, args...);
}

const bool kRegistered = [] {
  OnThreePaths("kalyna128_128_ctr_8k", KalynaCtr<Kalyna128_128>);
  benchmark::RegisterBenchmark("openssl_aes128_ctr_8k", OpenSslAes128Ctr);
  OnThreePaths("kalyna256_256_ctr_8k", KalynaCtr<Kalyna256_256>);
  OnThreePaths("kalyna512_512_ctr_8k", KalynaCtr<Kalyna512_512>);
  OnThreePaths("kalyna128_128_decrypt_8k", KalynaBlocks<Kalyna128_128>, false, false);
  OnThreePaths("kalyna256_256_decrypt_8k", KalynaBlocks<Kalyna256_256>, false, false);
  OnThreePaths("kalyna512_512_decrypt_8k", KalynaBlocks<Kalyna512_512>, false, false);
  OnThreePaths("kalyna128_128_one_block_at_a_time_8k", KalynaBlocks<Kalyna128_128>, true, true);
  OnThreePaths("kalyna128_128_one_block_decrypt_8k", KalynaBlocks<Kalyna128_128>, false, true);
  OnThreePaths("kalyna128_256_one_block_at_a_time_8k", KalynaBlocks<Kalyna128_256>, true, true);
  OnThreePaths("kalyna256_256_one_block_at_a_time_8k", KalynaBlocks<Kalyna256_256>, true, true);
  OnThreePaths("kalyna256_256_one_block_decrypt_8k", KalynaBlocks<Kalyna256_256>, false, true);
  OnThreePaths("kalyna512_512_one_block_at_a_time_8k", KalynaBlocks<Kalyna512_512>, true, true);
  OnThreePaths("kalyna512_512_one_block_decrypt_8k", KalynaBlocks<Kalyna512_512>, false, true);
  OnThreePaths("kalyna128_128_chained_8k", KalynaChain<Kalyna128_128>);
  OnThreePaths("kalyna128_256_chained_8k", KalynaChain<Kalyna128_256>);
  OnThreePaths("kalyna256_256_chained_8k", KalynaChain<Kalyna256_256>);
  OnThreePaths("kalyna512_512_chained_8k", KalynaChain<Kalyna512_512>);
  OnThreePaths("kalyna128_128_schedule", KalynaSchedule<Kalyna128_128>, true);
  OnThreePaths("kalyna128_128_decrypt_schedule", KalynaSchedule<Kalyna128_128>, false);
  OnThreePaths("kalyna256_256_schedule", KalynaSchedule<Kalyna256_256>, true);
  OnThreePaths("kalyna256_512_schedule", KalynaSchedule<Kalyna256_512>, true);
  OnThreePaths("kalyna512_512_schedule", KalynaSchedule<Kalyna512_512>, true);
  OnThreePaths("kupyna256_8k", Kupyna<CDSTU7564_256>);
  OnThreePaths("kupyna512_8k", Kupyna<CDSTU7564_512>);
  OnBothPaths("kupyna256_own_parameters_8k", KupynaOwnParameters<CDSTU7564_256>);
  OnBothPaths("kupyna512_own_parameters_8k", KupynaOwnParameters<CDSTU7564_512>);
  return true;
}();

}  // namespace
