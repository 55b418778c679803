// Modular multiplication of the rings (every back-end with its own reducer)
// and of the 256-bit Barrett field, beside OpenSSL's BN_mod_mul_montgomery.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <random>

#include "cryptolib/rings/ring_instances.h"

namespace {

template <class Num>
Num RandomNumber(int bits, uint32_t seed) {
  std::mt19937 gen(seed);
  Num n;
  std::memset(&n, 0, sizeof n);
  for (int i = 0; i < bits / 32; ++i) n.w[i] = gen();
  n.w[bits / 32 - 1] |= 0x80000000u;
  return n;
}

template <int N, class T, class R>
void OurRingMul(benchmark::State& state) {
  using Ring = cryptolib::TIntRing<N, cryptolib::TBigReg<N>, T, R>;
  T m = RandomNumber<T>(N, 1);
  m.w[0] |= 1;
  std::unique_ptr<Ring> ring(new Ring(m));
  T a, b, r;
  ring->RandomRand(a);
  ring->RandomRand(b);
  for (auto _ : state) {
    ring->Mul(a, b, r);
    benchmark::DoNotOptimize(r.w);
  }
}

void OurFieldMul256(benchmark::State& state) {
  using Field = cryptolib::TFpField<256, cryptolib::TBarrettReducer<256, cryptolib::TBigNum<256>>>;
  auto p = RandomNumber<cryptolib::TBigNum<256>>(256, 2);
  p.w[0] |= 1;
  std::unique_ptr<Field> field(new Field(p));
  cryptolib::TBigNum<256> a, b, r;
  field->RandomRand(a);
  field->RandomRand(b);
  for (auto _ : state) {
    field->Mul(a, b, r);
    benchmark::DoNotOptimize(r.w);
  }
}

template <int N>
void OpenSslMontMul(benchmark::State& state) {
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BIGNUM* m = BN_new();
  BIGNUM* a = BN_new();
  BIGNUM* b = BN_new();
  BIGNUM* r = BN_new();
  BN_rand(m, N, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
  BN_MONT_CTX_set(mont, m, ctx);
  BN_rand_range(a, m);
  BN_rand_range(b, m);
  for (auto _ : state) {
    BN_mod_mul_montgomery(r, a, b, mont, ctx);
    benchmark::DoNotOptimize(r);
  }
  BN_free(r);
  BN_free(b);
  BN_free(a);
  BN_free(m);
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}

#define VY_BENCH_RING_MUL(N)                                                                                      \
  BENCHMARK(OurRingMul<N, cryptolib::TLargeNum<N>, cryptolib::TBarrettReducer<N, cryptolib::TLargeNum<N>>>)       \
      ->Name("ModMul/" #N "/single");                                                                             \
  BENCHMARK(OurRingMul<N, cryptolib::TLargeNum2x<N>, cryptolib::TBarrettReducer2x<N, cryptolib::TLargeNum2x<N>>>) \
      ->Name("ModMul/" #N "/two-section");                                                                        \
  BENCHMARK(OurRingMul<N, cryptolib::TLargeNumMx<N>, cryptolib::TBarrettReducerMx<N, cryptolib::TLargeNumMx<N>>>) \
      ->Name("ModMul/" #N "/team");                                                                               \
  BENCHMARK(OpenSslMontMul<N>)->Name("ModMul/" #N "/openssl-montgomery");

VY_BENCH_RING_MUL(1024)
VY_BENCH_RING_MUL(2048)
VY_BENCH_RING_MUL(4096)
VY_BENCH_RING_MUL(16384)
BENCHMARK(OurFieldMul256)->Name("ModMul/256/field");
BENCHMARK(OpenSslMontMul<256>)->Name("ModMul/256/openssl-montgomery");

}  // namespace
