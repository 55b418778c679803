// Private-exponent modular exponentiation at 2048 and 4096 bits: the
// bit-by-bit Montgomery form and the sliding-window form beside OpenSSL's
// BN_mod_exp_mont, the bit-by-bit one-word power over 65537 (the product's
// use of it) beside BN_mod_exp_mont over 65537, the constant-time
// fixed-exponent power beside BN_mod_exp_mont_consttime.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <random>

#include "cryptolib/rings/exp/mont_exp.h"
#include "cryptolib/rings/exp/mont_window_exp.h"
#include "cryptolib/rings/ring_instances.h"

namespace {

template <class Num>
Num RandomWords(int bits, uint32_t seed) {
  std::mt19937 gen(seed);
  Num n;
  std::memset(&n, 0, sizeof n);
  for (int i = 0; i < bits / 32; ++i) n.w[i] = gen();
  n.w[bits / 32 - 1] |= 0x80000000u;
  return n;
}

template <int N>
using Mont = cryptolib::TIntMontRing<N, cryptolib::TBigReg<N>, cryptolib::TLargeNum<N>,
                                     cryptolib::TBarrettReducer<N, cryptolib::TLargeNum<N>>>;
template <int N>
using Pre = cryptolib::TIntMontRingPre<N, cryptolib::TBigReg<N>, cryptolib::TLargeNum<N>,
                                       cryptolib::TBarrettReducer<N, cryptolib::TLargeNum<N>>>;

template <int N>
void OurBitByBit(benchmark::State& state) {
  auto m = RandomWords<cryptolib::TLargeNum<N>>(N, 1);
  m.w[0] |= 1;
  auto d = RandomWords<cryptolib::TBigReg<N>>(N - 1, 2);
  std::unique_ptr<Mont<N>> ring(new Mont<N>(m));
  cryptolib::TLargeNum<N> a, r;
  ring->RandomRand(a);
  for (auto _ : state) {
    cryptolib::MontPow(*ring, a, d, r);
    benchmark::DoNotOptimize(r.w);
  }
}

// The exponent the bit-by-bit power serves in the product: an RSA public
// exponent, 65537, through the ring's one-word power (what the RSA
// encryptor calls), beside OpenSSL's BN_mod_exp_mont with the same exponent.
template <int N>
void OurPublicExponent(benchmark::State& state) {
  auto m = RandomWords<cryptolib::TLargeNum<N>>(N, 1);
  m.w[0] |= 1;
  std::unique_ptr<Mont<N>> ring(new Mont<N>(m));
  cryptolib::TLargeNum<N> a, r;
  ring->RandomRand(a);
  for (auto _ : state) {
    cryptolib::MontPowWord(*ring, a, 65537, r);
    benchmark::DoNotOptimize(r.w);
  }
}

void OpenSslPublicExponent(benchmark::State& state, int bits) {
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BIGNUM* m = BN_new();
  BIGNUM* a = BN_new();
  BIGNUM* e = BN_new();
  BIGNUM* r = BN_new();
  BN_rand(m, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
  BN_set_word(e, 65537);
  BN_MONT_CTX_set(mont, m, ctx);
  BN_rand_range(a, m);
  for (auto _ : state) {
    BN_mod_exp_mont(r, a, e, m, ctx, mont);
    benchmark::DoNotOptimize(r);
  }
  BN_free(r);
  BN_free(e);
  BN_free(a);
  BN_free(m);
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}

// The precomputing ring's fixed exponent: by sliding windows, or by its
// PowFixed slot, which runs the constant-time fixed windows.
template <int N, bool kConstTime>
void OurFixedExponent(benchmark::State& state) {
  auto m = RandomWords<cryptolib::TLargeNum<N>>(N, 1);
  m.w[0] |= 1;
  auto d = RandomWords<cryptolib::TBigReg<N>>(N - 1, 2);
  std::unique_ptr<Pre<N>> ring(new Pre<N>(m, d));
  cryptolib::TLargeNum<N> a, r;
  ring->RandomRand(a);
  for (auto _ : state) {
    if constexpr (kConstTime) {
      ring->PowFixed(a, r);
    } else {
      cryptolib::MontWindowPowFixed(*ring, a, r);
    }
    benchmark::DoNotOptimize(r.w);
  }
}

template <int N, bool kConstTime>
void OpenSslModExpMont(benchmark::State& state) {
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BIGNUM* m = BN_new();
  BIGNUM* a = BN_new();
  BIGNUM* d = BN_new();
  BIGNUM* r = BN_new();
  BN_rand(m, N, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
  BN_rand(d, N - 1, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
  BN_MONT_CTX_set(mont, m, ctx);
  BN_rand_range(a, m);
  for (auto _ : state) {
    if constexpr (kConstTime) {
      BN_mod_exp_mont_consttime(r, a, d, m, ctx, mont);
    } else {
      BN_mod_exp_mont(r, a, d, m, ctx, mont);
    }
    benchmark::DoNotOptimize(r);
  }
  BN_free(r);
  BN_free(d);
  BN_free(a);
  BN_free(m);
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}

#define VY_BENCH_MODEXP(N)                                                                                     \
  BENCHMARK(OurBitByBit<N>)->Name("ModExp/" #N "/montgomery-bits")->Unit(benchmark::kMillisecond);             \
  BENCHMARK(OurPublicExponent<N>)->Name("ModExp/" #N "/montgomery-bits-65537")->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(OpenSslPublicExponent, N, N)                                                               \
      ->Name("ModExp/" #N "/openssl-mont-65537")                                                               \
      ->Unit(benchmark::kMicrosecond);                                                                         \
  BENCHMARK(OurFixedExponent<N, false>)->Name("ModExp/" #N "/sliding-window")->Unit(benchmark::kMillisecond);           \
  BENCHMARK(OpenSslModExpMont<N, false>)->Name("ModExp/" #N "/openssl-mont")->Unit(benchmark::kMillisecond);   \
  BENCHMARK(OurFixedExponent<N, true>)->Name("ModExp/" #N "/secret-fixed")->Unit(benchmark::kMillisecond);             \
  BENCHMARK(OpenSslModExpMont<N, true>)->Name("ModExp/" #N "/OpenSSL_BN_mod_exp_mont_consttime")               \
      ->Unit(benchmark::kMillisecond);

VY_BENCH_MODEXP(2048)
VY_BENCH_MODEXP(4096)

}  // namespace
