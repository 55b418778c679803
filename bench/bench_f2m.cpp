// GF(2^m) multiplication and inversion at m = 163, 257 and 431, with the
// built-in and the run-time polynomial, beside OpenSSL's BN_GF2m_mod_mul_arr
// and BN_GF2m_mod_inv over the same polynomial.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <vector>

#include "cryptolib/f2m/f2m_field.h"

namespace {

using cryptolib::f2m::kDstuPolynomial;
using cryptolib::f2m::kRuntimePolynomial;

template <int m>
cryptolib::TBigPoly<m> RandomElement(uint32_t seed) {
  std::mt19937 gen(seed);
  cryptolib::TBigPoly<m> r{};
  for (int i = 0; i < cryptolib::TBigPoly<m>::kValueWords; ++i) r[i] = gen();
  cryptolib::TBigPoly<m>::ClearBitsAbove(r, m - 1);
  return r;
}

template <int m, int k>
std::shared_ptr<cryptolib::IField<m, cryptolib::TBigPoly<m>>> MakeField() {
  std::shared_ptr<cryptolib::IField<m, cryptolib::TBigPoly<m>>> field;
  cryptolib::CreateF2mField<m, k>(cryptolib::TPolynomialReducer<m, kDstuPolynomial>::StandardWords(), field);
  return field;
}

template <int m, int k, bool kInvert>
void OurField(benchmark::State& state) {
  const auto field = MakeField<m, k>();
  if (!field) {
    state.SkipWithError("field not created");
    return;
  }
  const auto a = RandomElement<m>(1);
  const auto b = RandomElement<m>(2);
  cryptolib::TBigPoly<m> r;
  for (auto _ : state) {
    if constexpr (kInvert) {
      field->Inverse(a, r);
    } else {
      field->Mul(a, b, r);
    }
    benchmark::DoNotOptimize(r.w);
  }
}

template <int m, bool kInvert>
void OpenSslField(benchmark::State& state) {
  const auto& f = cryptolib::TPolynomialReducer<m, kDstuPolynomial>::StandardWords();
  std::vector<uint8_t> bytes(4 * cryptolib::TBigPoly<m>::kWords);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(f[i / 4] >> (8 * (i % 4)));
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* p = BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
  int arr[8];
  BN_GF2m_poly2arr(p, arr, 8);  // the exponents, as OpenSSL's curve code keeps them
  BIGNUM* a = BN_new();
  BIGNUM* b = BN_new();
  BIGNUM* r = BN_new();
  BN_rand(a, m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ODD);
  BN_rand(b, m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  for (auto _ : state) {
    if constexpr (kInvert) {
      BN_GF2m_mod_inv(r, a, p, ctx);
    } else {
      BN_GF2m_mod_mul_arr(r, a, b, arr, ctx);
    }
    benchmark::DoNotOptimize(r);
  }
  BN_free(r);
  BN_free(b);
  BN_free(a);
  BN_free(p);
  BN_CTX_free(ctx);
}

}  // namespace

BENCHMARK(OurField<163, kDstuPolynomial, false>);
BENCHMARK(OurField<163, kRuntimePolynomial, false>);
BENCHMARK(OpenSslField<163, false>);
BENCHMARK(OurField<257, kDstuPolynomial, false>);
BENCHMARK(OurField<257, kRuntimePolynomial, false>);
BENCHMARK(OpenSslField<257, false>);
BENCHMARK(OurField<431, kDstuPolynomial, false>);
BENCHMARK(OurField<431, kRuntimePolynomial, false>);
BENCHMARK(OpenSslField<431, false>);

BENCHMARK(OurField<163, kDstuPolynomial, true>);
BENCHMARK(OpenSslField<163, true>);
BENCHMARK(OurField<257, kDstuPolynomial, true>);
BENCHMARK(OpenSslField<257, true>);
BENCHMARK(OurField<431, kDstuPolynomial, true>);
BENCHMARK(OpenSslField<431, true>);
