// RSA: raw private and public operations at 2048, 3072 and 4096 bits beside
// OpenSSL's RSA_private_decrypt and RSA_public_encrypt without padding, and
// key-pair generation in every mode at 1, 2 and 8 threads beside
// EVP_PKEY_keygen (2048 bits, e = 65537); and the private operations paired,
// ours and OpenSSL's alternating in one process.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#if VY_USE_OPENMP
#include <omp.h>
#endif

#include "bench/bench_openssl_rng.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_factory.h"

namespace {

constexpr uint32_t kRSACode = 0x05000029;

OpensslRng& gRng = SharedOpensslRng();

// One OpenSSL key per size, and its full form for the library.
struct BenchKey {
  RSA* rsa = nullptr;
  std::vector<uint8_t> full;
};

const BenchKey& KeyOf(int bits) {
  static std::map<int, BenchKey> keys;
  auto found = keys.find(bits);
  if (found != keys.end()) return found->second;
  BenchKey key;
  key.rsa = RSA_new();
  BIGNUM* e = BN_new();
  BN_set_word(e, 65537);
  RSA_generate_key_ex(key.rsa, bits, e, nullptr);
  BN_free(e);
  const size_t L = bits / 8;
  key.full.assign(7 * L + 4, 0);
  auto put = [&](const BIGNUM* v, size_t at, size_t width) { BN_bn2lebinpad(v, key.full.data() + at, width); };
  put(RSA_get0_n(key.rsa), 0, L);
  put(RSA_get0_e(key.rsa), L, 4);
  put(RSA_get0_d(key.rsa), L + 4, L);
  const BIGNUM* crt[] = {RSA_get0_p(key.rsa), RSA_get0_q(key.rsa), RSA_get0_dmp1(key.rsa), RSA_get0_dmq1(key.rsa),
                         RSA_get0_iqmp(key.rsa)};
  for (size_t i = 0; i < 5; ++i) put(crt[i], (2 + i) * L + 4, L / 2);
  return keys.emplace(bits, std::move(key)).first->second;
}

// A value below n, big-endian for OpenSSL, little-endian for the library.
std::vector<uint8_t> Input(int bits, bool bigEndian) {
  std::vector<uint8_t> v(bits / 8, 0x5A);
  (bigEndian ? v.front() : v.back()) = 0x01;
  return v;
}

void OurDecrypt(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  cryptolib::IEPrivateKey* key = nullptr;
  cryptolib::CreateAsymmetricEncryption(kRSACode, &gRng, bits, 0, 0, &key);
  const auto& full = KeyOf(bits).full;
  key->SetPrivateKey(full.data(), static_cast<uint32_t>(full.size()), 0, 1);
  const auto in = Input(bits, false);
  std::vector<uint8_t> out(bits / 8);
  for (auto _ : state) {
    uint32_t length = static_cast<uint32_t>(out.size());
    key->Decrypt(in.data(), static_cast<uint32_t>(in.size()), out.data(), &length);
    benchmark::DoNotOptimize(out.data());
  }
  key->Release();
}

void OurEncrypt(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  cryptolib::IEPrivateKey* key = nullptr;
  cryptolib::CreateAsymmetricEncryption(kRSACode, &gRng, bits, 0, 0, &key);
  const auto& full = KeyOf(bits).full;
  key->SetPrivateKey(full.data(), static_cast<uint32_t>(full.size()), 0, 1);
  cryptolib::IEPublicKey* pub = nullptr;
  key->GetPublicKey(&pub);
  const auto in = Input(bits, false);
  std::vector<uint8_t> out(bits / 8);
  for (auto _ : state) {
    uint32_t length = static_cast<uint32_t>(out.size());
    pub->Encrypt(in.data(), static_cast<uint32_t>(in.size()), out.data(), &length);
    benchmark::DoNotOptimize(out.data());
  }
  pub->Release();
  key->Release();
}

void OpensslPrivateDecrypt(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  RSA* rsa = KeyOf(bits).rsa;
  const auto in = Input(bits, true);
  std::vector<uint8_t> out(bits / 8);
  for (auto _ : state) {
    RSA_private_decrypt(static_cast<int>(in.size()), in.data(), out.data(), rsa, RSA_NO_PADDING);
    benchmark::DoNotOptimize(out.data());
  }
}

void OpensslPublicEncrypt(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  RSA* rsa = KeyOf(bits).rsa;
  const auto in = Input(bits, true);
  std::vector<uint8_t> out(bits / 8);
  for (auto _ : state) {
    RSA_public_encrypt(static_cast<int>(in.size()), in.data(), out.data(), rsa, RSA_NO_PADDING);
    benchmark::DoNotOptimize(out.data());
  }
}

// Our private operation and OpenSSL's alternating in one process, one call
// of each a round; the best of each over the rounds (the machine is shared,
// and the best is the least disturbed run) and their ratio as counters.
void PairedPrivateDecrypt(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  constexpr int kRounds = 200;
  cryptolib::IEPrivateKey* key = nullptr;
  cryptolib::CreateAsymmetricEncryption(kRSACode, &gRng, bits, 0, 0, &key);
  const auto& bench = KeyOf(bits);
  key->SetPrivateKey(bench.full.data(), static_cast<uint32_t>(bench.full.size()), 0, 1);
  const auto ourIn = Input(bits, false);
  const auto theirIn = Input(bits, true);
  std::vector<uint8_t> out(bits / 8);
  using Clock = std::chrono::steady_clock;
  double ours = 1e300, theirs = 1e300;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      uint32_t length = static_cast<uint32_t>(out.size());
      const auto t0 = Clock::now();
      key->Decrypt(ourIn.data(), static_cast<uint32_t>(ourIn.size()), out.data(), &length);
      const auto t1 = Clock::now();
      RSA_private_decrypt(static_cast<int>(theirIn.size()), theirIn.data(), out.data(), bench.rsa, RSA_NO_PADDING);
      const auto t2 = Clock::now();
      benchmark::DoNotOptimize(out.data());
      ours = std::min(ours, std::chrono::duration<double, std::micro>(t1 - t0).count());
      theirs = std::min(theirs, std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
  }
  state.counters["ours_us"] = ours;
  state.counters["openssl_us"] = theirs;
  state.counters["ratio"] = ours / theirs;
  key->Release();
}

// Team size of the regions opened while it lives; the caller's restored.
class Threads {
 public:
  explicit Threads(int n) {
#if VY_USE_OPENMP
    saved_ = omp_get_max_threads();
    omp_set_num_threads(n);
#endif
  }
  ~Threads() {
#if VY_USE_OPENMP
    omp_set_num_threads(saved_);
#endif
  }

 private:
  int saved_ = 1;
};

// range(0): mode, range(1): threads.
void OurKeyGeneration(benchmark::State& state) {
  const Threads threads(static_cast<int>(state.range(1)));
  cryptolib::IEPrivateKey* key = nullptr;
  cryptolib::CreateAsymmetricEncryption(kRSACode, &gRng, 2048, 0, static_cast<uint32_t>(state.range(0)), &key);
  const uint32_t e = 65537;
  key->SetParam(0, &e, 4, 0);
  for (auto _ : state) {
    if (key->GenerateKeyPair() != cryptolib::kOk) state.SkipWithError("generation failed");
  }
  key->Release();
}

void OpensslKeyGeneration(benchmark::State& state) {
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048);
    EVP_PKEY_keygen(ctx, &pkey);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
  }
}

}  // namespace

BENCHMARK(OurDecrypt)->Arg(2048)->Arg(3072)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpensslPrivateDecrypt)->Arg(2048)->Arg(3072)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairedPrivateDecrypt)->Arg(2048)->Arg(3072)->Arg(4096)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(OurEncrypt)->Arg(2048)->Arg(3072)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpensslPublicEncrypt)->Arg(2048)->Arg(3072)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OurKeyGeneration)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(OpensslKeyGeneration)->Unit(benchmark::kMillisecond)->Iterations(10);
