// Full products and squares of the three number back-ends beside OpenSSL's
// BN_mul and BN_sqr, at 256, 2048, 4096, 8192 and 16384 bits.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <cstring>
#include <random>
#include <vector>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/limb_products.h"

namespace {

std::vector<uint32_t> RandomWords(int count, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint32_t> w(static_cast<size_t>(count));
  for (uint32_t& x : w) x = gen();
  return w;
}

template <typename Num, bool kSquare>
void OurProduct(benchmark::State& state) {
  const auto a = RandomWords(Num::kWords, 1);
  const auto b = RandomWords(Num::kWords, 2);
  std::vector<uint32_t> dst(Num::kDoubleWords);
  for (auto _ : state) {
    if constexpr (kSquare) {
      Num::Sqr(dst.data(), a.data());
    } else {
      Num::Mul(dst.data(), a.data(), b.data());
    }
    benchmark::DoNotOptimize(dst.data());
  }
}

template <int N, bool kSquare>
void OpenSslProduct(benchmark::State& state) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* a = BN_new();
  BIGNUM* b = BN_new();
  BIGNUM* r = BN_new();
  BN_rand(a, N, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
  BN_rand(b, N, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
  for (auto _ : state) {
    if constexpr (kSquare) {
      BN_sqr(r, a, ctx);
    } else {
      BN_mul(r, a, b, ctx);
    }
    benchmark::DoNotOptimize(r);
  }
  BN_free(r);
  BN_free(b);
  BN_free(a);
  BN_CTX_free(ctx);
}

#define VY_BENCH_PRODUCTS(N)                                                                \
  BENCHMARK(OurProduct<cryptolib::TLargeNum<N>, false>)->Name("Mul/" #N "/single");        \
  BENCHMARK(OurProduct<cryptolib::TLargeNum2x<N>, false>)->Name("Mul/" #N "/two-section"); \
  BENCHMARK(OurProduct<cryptolib::TLargeNumMx<N>, false>)->Name("Mul/" #N "/team");        \
  BENCHMARK(OpenSslProduct<N, false>)->Name("Mul/" #N "/OpenSSL_BN_mul");                  \
  BENCHMARK(OurProduct<cryptolib::TLargeNum<N>, true>)->Name("Sqr/" #N "/single");         \
  BENCHMARK(OurProduct<cryptolib::TLargeNum2x<N>, true>)->Name("Sqr/" #N "/two-section");  \
  BENCHMARK(OurProduct<cryptolib::TLargeNumMx<N>, true>)->Name("Sqr/" #N "/team");         \
  BENCHMARK(OpenSslProduct<N, true>)->Name("Sqr/" #N "/OpenSSL_BN_sqr");

VY_BENCH_PRODUCTS(256)
VY_BENCH_PRODUCTS(2048)
VY_BENCH_PRODUCTS(4096)
VY_BENCH_PRODUCTS(8192)
VY_BENCH_PRODUCTS(16384)

// Where Karatsuba starts to pay: at L limbs the column kernels, the MULX/ADX
// rows (into a cleared total, and the products' form written straight into
// the result), a Karatsuba split (its parts by the kernel chosen for their
// size), and the kernel chosen for L.
template <int L, int kForm, bool kSquare>
void LimbProduct(benchmark::State& state) {
  using cryptolib::limbs::u64;
  const auto a = RandomWords(2 * L, 3);
  const auto b = RandomWords(2 * L, 4);
  u64 x[L], y[L], r[2 * L];
  cryptolib::limbs::Load(x, a.data(), 2 * L);
  cryptolib::limbs::Load(y, b.data(), 2 * L);
  if (kForm >= 3 && !cryptolib::limbs::AdxRowsUsable()) {
    state.SkipWithError("no MULX/ADX on this processor");
    return;
  }
  if (kForm == 4 && !cryptolib::limbs::kAdxProductRows<L>) {
    state.SkipWithError("the products' rows serve even sizes below the column Karatsuba size only");
    return;
  }
  for (auto _ : state) {
    if constexpr (kForm == 4) {
      if constexpr (cryptolib::limbs::kAdxProductRows<L>) cryptolib::limbs::ProductRowsAdx<L>(r, x, y);
    } else if constexpr (kForm == 3) {
      if constexpr (cryptolib::limbs::kAdxRowsBuilt) {
        u64 t[cryptolib::limbs::TMontRowsAdx<L>::kSqrLimbs] = {};
        if constexpr (kSquare) {
          cryptolib::limbs::TMontRowsAdx<L>::Square(t, x);
        } else {
          cryptolib::limbs::TMontRowsAdx<L>::Product(t, x, y);
        }
        std::memcpy(r, t, sizeof r);
      }
    } else if constexpr (kForm == 2 && kSquare) {
      cryptolib::limbs::SqrLimbs<L>(r, x);
    } else if constexpr (kForm == 2) {
      cryptolib::limbs::MulLimbs<L>(r, x, y);
    } else if constexpr (kForm == 1 && kSquare) {
      cryptolib::limbs::KaratsubaSqr<L>(r, x);
    } else if constexpr (kForm == 1) {
      cryptolib::limbs::KaratsubaMul<L>(r, x, y);
    } else if constexpr (kSquare) {
      cryptolib::limbs::ColumnSqr(r, x, L);
    } else {
      cryptolib::limbs::ColumnMul(r, x, y, L);
    }
    benchmark::DoNotOptimize(r);
  }
}

#define VY_BENCH_KARATSUBA_CUT(L)                                              \
  BENCHMARK(LimbProduct<L, 0, false>)->Name("LimbMul/" #L "/columns");       \
  BENCHMARK(LimbProduct<L, 3, false>)->Name("LimbMul/" #L "/mulx-adx-rows"); \
  BENCHMARK(LimbProduct<L, 4, false>)->Name("LimbMul/" #L "/mulx-adx-direct"); \
  BENCHMARK(LimbProduct<L, 1, false>)->Name("LimbMul/" #L "/karatsuba");     \
  BENCHMARK(LimbProduct<L, 2, false>)->Name("LimbMul/" #L "/chosen");        \
  BENCHMARK(LimbProduct<L, 0, true>)->Name("LimbSqr/" #L "/columns");        \
  BENCHMARK(LimbProduct<L, 3, true>)->Name("LimbSqr/" #L "/mulx-adx-rows");  \
  BENCHMARK(LimbProduct<L, 1, true>)->Name("LimbSqr/" #L "/karatsuba");      \
  BENCHMARK(LimbProduct<L, 2, true>)->Name("LimbSqr/" #L "/chosen");

VY_BENCH_KARATSUBA_CUT(12)
VY_BENCH_KARATSUBA_CUT(16)
VY_BENCH_KARATSUBA_CUT(20)
VY_BENCH_KARATSUBA_CUT(24)
VY_BENCH_KARATSUBA_CUT(32)
VY_BENCH_KARATSUBA_CUT(48)
VY_BENCH_KARATSUBA_CUT(64)
VY_BENCH_KARATSUBA_CUT(96)
VY_BENCH_KARATSUBA_CUT(128)
VY_BENCH_KARATSUBA_CUT(256)

}  // namespace
