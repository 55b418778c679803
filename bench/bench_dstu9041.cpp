// DSTU 9041 at 256 and 512 bits: Encrypt, Decrypt, the base-point product of
// each group kind and the construction of a parameter object, beside
// OpenSSL's X25519 key agreement and Ed25519 signing as the scale. Each of
// ours reports its time as a multiple of one X25519 agreement
// ("x25519_ratio").
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "cryptolib/dstu9041/dstu9041_instances.h"
#include "cryptolib/front/asym_factory.h"
#include "cryptolib/rng/rng_factory.h"

namespace {

using namespace cryptolib;

// Two X25519 keys and a context deriving their shared secret.
struct X25519Pair {
  EVP_PKEY* a = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
  EVP_PKEY* b = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(a, nullptr);
  uint8_t secret[32];

  X25519Pair() {
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, b);
  }
  ~X25519Pair() {
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(a);
    EVP_PKEY_free(b);
  }
  int Derive() {
    size_t length = sizeof secret;
    return EVP_PKEY_derive(ctx, secret, &length);
  }
};

// Seconds of one X25519 agreement, measured once.
double X25519Seconds() {
  static const double seconds = [] {
    X25519Pair pair;
    constexpr int kRounds = 400;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) pair.Derive();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kRounds;
  }();
  return seconds;
}

void SetRatio(benchmark::State& state) {
  // X iterations / elapsed, inverted: the time per iteration over X.
  state.counters["x25519_ratio"] = benchmark::Counter(
      X25519Seconds(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Keys {
  IRNG* rng = nullptr;
  IEPrivateKey* key = nullptr;
  IEPublicKey* pub = nullptr;
  std::vector<uint8_t> message, ciphertext = std::vector<uint8_t>(400), plain = std::vector<uint8_t>(200);
  uint32_t ciphertextLength = 400;

  Keys(uint32_t bits, uint32_t precompute) {
    CreateRNG(0x07000361, &rng);
    rng->Instantiate(nullptr, 0);
    const uint32_t code = bits == 256 ? 0x05000932 : 0x05000B32;
    CreateAsymmetricEncryption(code, rng, bits, precompute, 0, &key);
    key->GenerateKeyPair();
    key->GetPublicKey(&pub);
    message.assign(bits / 8, 0x5A);
    pub->Encrypt(message.data(), bits / 8, ciphertext.data(), &ciphertextLength);
  }
  ~Keys() {
    ReleaseKey(pub);
    ReleaseKey(key);
    rng->Release();
  }
};

void BM_Dstu9041Encrypt(benchmark::State& state) {
  Keys k(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  for (auto _ : state) {
    uint32_t length = 400;
    benchmark::DoNotOptimize(k.pub->Encrypt(k.message.data(), static_cast<uint32_t>(k.message.size()),
                                            k.ciphertext.data(), &length));
  }
  SetRatio(state);
}

void BM_Dstu9041Decrypt(benchmark::State& state) {
  Keys k(static_cast<uint32_t>(state.range(0)), 0);
  for (auto _ : state) {
    uint32_t length = 200;
    benchmark::DoNotOptimize(k.key->Decrypt(k.ciphertext.data(), k.ciphertextLength, k.plain.data(), &length));
  }
  SetRatio(state);
}

template <int N, uint32_t C>
void BM_Dstu9041MultiplyBase(benchmark::State& state) {
  using Params = TDSTU9041FpSystemParams<N, TBigNum<N>, TGMersenneReducer<N, 1, C>, TBarrettReducer<N, TBigNum<N>>>;
  const int set = N == 256 ? 0 : 10;
  std::unique_ptr<Params> params(
      new Params(set, static_cast<uint8_t>(state.range(0)), static_cast<int32_t>(state.range(1))));
  TBigNum<N> k = *params->GetOrder();
  k.w[0] ^= 0x5A5A5A5A;
  k.w[N / 32 - 1] >>= 1;
  TDSTU9041AffineEdCFpPoint<N, TBigNum<N>> r;
  for (auto _ : state) {
    params->GetGroup()->MultiplyBase(k, r);
    benchmark::DoNotOptimize(r);
  }
  SetRatio(state);
}

template <int N, uint32_t C>
void BM_Dstu9041Params(benchmark::State& state) {
  using Params = TDSTU9041FpSystemParams<N, TBigNum<N>, TGMersenneReducer<N, 1, C>, TBarrettReducer<N, TBigNum<N>>>;
  const int set = N == 256 ? 0 : 10;
  for (auto _ : state) {
    std::unique_ptr<Params> params(new Params(set, static_cast<uint8_t>(state.range(0)), 0));
    benchmark::DoNotOptimize(params.get());
  }
  SetRatio(state);
}

void BM_OpensslX25519(benchmark::State& state) {
  X25519Pair pair;
  for (auto _ : state) benchmark::DoNotOptimize(pair.Derive());
}

void BM_OpensslEd25519Sign(benchmark::State& state) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const uint8_t message[32] = {};
  uint8_t signature[64];
  for (auto _ : state) {
    size_t length = sizeof signature;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    benchmark::DoNotOptimize(EVP_DigestSign(ctx, signature, &length, message, sizeof message));
  }
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
}

// (bits, precompute)
BENCHMARK(BM_Dstu9041Encrypt)->Args({256, 0})->Args({256, 1})->Args({512, 0})->Args({512, 1});
BENCHMARK(BM_Dstu9041Decrypt)->Arg(256)->Arg(512);
// (precompute, back-end): plain, Pre, Mx, PreMx
BENCHMARK(BM_Dstu9041MultiplyBase<256, 435>)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 4});
BENCHMARK(BM_Dstu9041MultiplyBase<512, 875>)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 4});
BENCHMARK(BM_Dstu9041Params<256, 435>)->Arg(0)->Arg(1);
BENCHMARK(BM_Dstu9041Params<512, 875>)->Arg(0)->Arg(1);
BENCHMARK(BM_OpensslX25519);
BENCHMARK(BM_OpensslEd25519Sign);

}  // namespace
