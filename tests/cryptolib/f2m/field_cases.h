// The binary fields under test, with their polynomials in OpenSSL's form and
// helpers that move elements between our fields and OpenSSL.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/f2m/gf2m_oracle.h"

namespace cryptolib::f2m::test {

template <int... kLow>
std::vector<int> ExponentsOf(int m, TLowTerms<kLow...>) {
  return {m, kLow..., -1};
}

// One field type: degree M over a polynomial of kind K. A run-time field is
// tested over the standard polynomial of its degree (DSTU 4145 where there is
// one), so that its results can be set beside the built-in field's.
template <int M, int K>
struct FieldCase {
  static constexpr int m = M;
  static constexpr int k = K;
  static constexpr int kStandardKind =
      K != kRuntimePolynomial ? K : (M == 283 || M == 409 || M == 571 ? kFipsPolynomial : kDstuPolynomial);
  using Element = TBigPoly<M>;
  using Field = TF2mFieldOf<M, K>;
  using IFieldType = IField<M, TBigPoly<M>>;
  static constexpr int W = Element::kWords;

  static Gf2mPolynomial Polynomial() {
    return {ExponentsOf(M, typename TStandardPolynomial<M, kStandardKind>::LowTerms{})};
  }
};

// Element <-> OpenSSL number, over the W words of an element.
template <int m>
BnPtr ToBn(const TBigPoly<m>& a) {
  return BnFromWords(a, TBigPoly<m>::kWords);
}

template <int m>
TBigPoly<m> FromBn(const BIGNUM* b) {
  TBigPoly<m> r{};
  EXPECT_TRUE(WordsFromBn(b, r, TBigPoly<m>::kWords));
  return r;
}

// A uniformly random element: value words from the OS, cut below x^m.
template <int m>
TBigPoly<m> RandomElement() {
  TBigPoly<m> r{};
  const std::vector<uint32_t> w = RandomWords(TBigPoly<m>::kValueWords);
  for (int i = 0; i < TBigPoly<m>::kValueWords; ++i) r[i] = w[i];
  TBigPoly<m>::ClearBitsAbove(r, m - 1);
  return r;
}

template <int m>
TBigPoly<m> Monomial(int i) {
  TBigPoly<m> r{};
  r[i / 32] = 1u << (i % 32);
  return r;
}

template <int m>
TBigPoly<m> Small(uint32_t v) {
  TBigPoly<m> r{};
  r[0] = v;
  return r;
}

// The W words of two elements agree.
template <int m>
::testing::AssertionResult SameElement(const TBigPoly<m>& a, const TBigPoly<m>& b) {
  for (int i = 0; i < TBigPoly<m>::kWords; ++i) {
    if (a[i] != b[i]) {
      return ::testing::AssertionFailure() << "word " << i << ": " << std::hex << a[i] << " vs " << b[i];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace cryptolib::f2m::test
