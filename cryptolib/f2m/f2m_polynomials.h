// The standard field polynomials of the binary fields: the DSTU 4145 ones
// (kind 0), the FIPS 186-3 ones (kind 1) and the pentanomials in which the
// DSTU 7624 XTS mode steps its tweak (kind 4), each given by the exponents of
// its terms below x^m. Kind 255 marks a polynomial given at run time.
#pragma once

#include <cstdint>
#include <type_traits>

namespace cryptolib::f2m {

enum : int {
  kDstuPolynomial = 0,
  kFipsPolynomial = 1,
  kMacModePolynomial = 4,
  kRuntimePolynomial = 255,
};

// Terms of f below x^m, highest first, the constant term last.
template <int... kLowTerms>
struct TLowTerms {};

// Primary template: no standard polynomial of this degree and kind.
template <int m, int k>
struct TStandardPolynomial;

#define VY_F2M_STANDARD_POLYNOMIAL(M, K, ...)                                   \
  template <>                                                                   \
  struct TStandardPolynomial<M, K> {                                            \
    using LowTerms = TLowTerms<__VA_ARGS__>;                                    \
  }

VY_F2M_STANDARD_POLYNOMIAL(163, kDstuPolynomial, 7, 6, 3, 0);
VY_F2M_STANDARD_POLYNOMIAL(167, kDstuPolynomial, 6, 0);
VY_F2M_STANDARD_POLYNOMIAL(173, kDstuPolynomial, 10, 2, 1, 0);
VY_F2M_STANDARD_POLYNOMIAL(179, kDstuPolynomial, 4, 2, 1, 0);
VY_F2M_STANDARD_POLYNOMIAL(191, kDstuPolynomial, 9, 0);
VY_F2M_STANDARD_POLYNOMIAL(233, kDstuPolynomial, 9, 4, 1, 0);
VY_F2M_STANDARD_POLYNOMIAL(257, kDstuPolynomial, 12, 0);
VY_F2M_STANDARD_POLYNOMIAL(307, kDstuPolynomial, 8, 4, 2, 0);
VY_F2M_STANDARD_POLYNOMIAL(367, kDstuPolynomial, 21, 0);
VY_F2M_STANDARD_POLYNOMIAL(431, kDstuPolynomial, 5, 3, 1, 0);

// B-163 and the DSTU 4145 163-bit curve share one polynomial.
VY_F2M_STANDARD_POLYNOMIAL(163, kFipsPolynomial, 7, 6, 3, 0);
VY_F2M_STANDARD_POLYNOMIAL(233, kFipsPolynomial, 74, 0);
VY_F2M_STANDARD_POLYNOMIAL(283, kFipsPolynomial, 12, 7, 5, 0);
VY_F2M_STANDARD_POLYNOMIAL(409, kFipsPolynomial, 87, 0);
VY_F2M_STANDARD_POLYNOMIAL(571, kFipsPolynomial, 10, 5, 2, 0);

// One field per Kalyna block size: x^128 + x^7 + x^2 + x + 1,
// x^256 + x^10 + x^5 + x^2 + 1, x^512 + x^8 + x^5 + x^2 + 1.
VY_F2M_STANDARD_POLYNOMIAL(128, kMacModePolynomial, 7, 2, 1, 0);
VY_F2M_STANDARD_POLYNOMIAL(256, kMacModePolynomial, 10, 5, 2, 0);
VY_F2M_STANDARD_POLYNOMIAL(512, kMacModePolynomial, 8, 5, 2, 0);

#undef VY_F2M_STANDARD_POLYNOMIAL

// Whether degree m has a standard polynomial of kind k.
template <int m, int k, class = void>
struct THasStandardPolynomial : std::false_type {};
template <int m, int k>
struct THasStandardPolynomial<m, k, std::void_t<typename TStandardPolynomial<m, k>::LowTerms>> : std::true_type {};

// Words of x^m + the low terms: count words, least significant first.
template <int m, int... kLowTerms>
constexpr void PolynomialWords(TLowTerms<kLowTerms...>, uint32_t* words, int count) {
  for (int i = 0; i < count; ++i) words[i] = 0;
  words[m / 32] |= 1u << (m % 32);
  ((words[kLowTerms / 32] |= 1u << (kLowTerms % 32)), ...);
}

}  // namespace cryptolib::f2m
