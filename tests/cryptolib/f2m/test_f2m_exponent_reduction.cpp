// The run-time reducer of trinomials and pentanomials against OpenSSL's
// BN_GF2m_mod_arr, with middle terms at the word edges (31, 32, 33, 63, 64)
// and next to x^m, where the folds change from word steps to whole-part
// steps. The polynomials need not be irreducible: only the remainder counts.
#include <gtest/gtest.h>

#include <vector>

#include "cryptolib/f2m/field_cases.h"

namespace cryptolib::f2m::test {
namespace {

// The double-length value reduced in a round: every bit set in round 0,
// random otherwise; odd rounds stop at the degree of a product, 2m - 2, the
// others fill all 2W words.
template <int m>
TBigPoly<m> OperandOfRound(int round) {
  using E = TBigPoly<m>;
  E x{};
  const std::vector<uint32_t> w = RandomWords(E::kDoubleWords);
  for (int i = 0; i < E::kDoubleWords; ++i) x[i] = round == 0 ? 0xFFFFFFFFu : w[i];
  if (round % 2 == 1) TPolyWords<E::kDoubleWords>::ClearBitsAbove(x, 2 * m - 2);
  return x;
}

// x modulo the polynomial of exponents arr, by OpenSSL.
template <int m>
TBigPoly<m> ReducedByOpenSsl(const TBigPoly<m>& x, const std::vector<int>& arr) {
  BnPtr want(BN_new());
  BnPtr bx = BnFromWords(x.w, TBigPoly<m>::kDoubleWords);
  EXPECT_EQ(1, BN_GF2m_mod_arr(want.get(), bx.get(), arr.data())) << "m = " << m;
  return FromBn<m>(want.get());
}

template <int m>
void CheckAgainstOpenSsl(const std::vector<int>& arr) {
  using E = TBigPoly<m>;
  const Gf2mPolynomial poly{arr};
  const TPolynomialReducer<m, kRuntimePolynomial> reducer(poly.Words(E::kWords).data());
  ASSERT_TRUE(reducer.IsUsable());
  for (int round = 0; round < 8; ++round) {
    E x = OperandOfRound<m>(round);
    E r;
    reducer.Reduce(x, r);
    EXPECT_TRUE(SameElement(ReducedByOpenSsl<m>(x, arr), r)) << "m = " << m << ", x^" << arr[1] << ", round " << round;
    reducer.Reduce(x, x);  // in place
    EXPECT_TRUE(SameElement(r, x));
  }
}

template <int m>
void CheckWordEdges() {
  const int middle[] = {1, 31, 32, 33, 63, 64, 65, m - 33, m - 32, m - 31, m - 2, m - 1};
  for (int k : middle) CheckAgainstOpenSsl<m>({m, k, 0, -1});
  const int pentanomials[][3] = {{33, 32, 31}, {64, 63, 1}, {65, 64, 33}, {m - 1, m - 2, m - 3},
                                 {m - 1, 64, 32}, {m - 32, 33, 31}, {m - 33, 63, 2}};
  for (const auto& p : pentanomials) CheckAgainstOpenSsl<m>({m, p[0], p[1], p[2], 0, -1});
}

// The exponent folds by themselves on the shapes of the standard polynomials,
// which the run-time reducer hands to the built-in code: the folds stay
// right for them too, and the run-time reducer agrees with both.
template <int m>
void CheckStandardShape(const std::vector<int>& arr) {
  using E = TBigPoly<m>;
  const Gf2mPolynomial poly{arr};
  const std::vector<uint32_t> f = poly.Words(E::kWords);
  TExponentReduction<E::kWords> folds;
  ASSERT_TRUE(folds.Build(f.data(), m)) << "m = " << m;
  const TPolynomialReducer<m, kRuntimePolynomial> reducer(f.data());
  for (int round = 0; round < 16; ++round) {
    const E x = OperandOfRound<m>(round);
    E byFolds, byReducer;
    for (int i = 0; i < E::kDoubleWords; ++i) byReducer[i] = 0xA5A5A5A5u;  // must all be written
    folds.Reduce(x, byFolds);
    reducer.Reduce(x, byReducer);
    EXPECT_TRUE(SameElement(ReducedByOpenSsl<m>(x, arr), byFolds)) << "folds, m = " << m << ", round " << round;
    EXPECT_TRUE(SameElement(byFolds, byReducer)) << "reducer, m = " << m << ", round " << round;
    for (int i = E::kWords; i < E::kDoubleWords; ++i) EXPECT_EQ(0u, byReducer[i]) << "m = " << m << ", word " << i;
  }
}

TEST(F2mExponentReduction, StandardShapesAgainstOpenSsl) {
  CheckStandardShape<163>({163, 7, 6, 3, 0, -1});
  CheckStandardShape<167>({167, 6, 0, -1});
  CheckStandardShape<173>({173, 10, 2, 1, 0, -1});
  CheckStandardShape<179>({179, 4, 2, 1, 0, -1});
  CheckStandardShape<191>({191, 9, 0, -1});
  CheckStandardShape<233>({233, 9, 4, 1, 0, -1});
  CheckStandardShape<233>({233, 74, 0, -1});
  CheckStandardShape<257>({257, 12, 0, -1});
  CheckStandardShape<283>({283, 12, 7, 5, 0, -1});
  CheckStandardShape<307>({307, 8, 4, 2, 0, -1});
  CheckStandardShape<367>({367, 21, 0, -1});
  CheckStandardShape<409>({409, 87, 0, -1});
  CheckStandardShape<431>({431, 5, 3, 1, 0, -1});
  CheckStandardShape<571>({571, 10, 5, 2, 0, -1});
}

TEST(F2mExponentReduction, WordEdgesAgainstOpenSsl) {
  CheckWordEdges<163>();  // x^m in the middle of a word
  CheckWordEdges<257>();  // x^m just above a word edge
  CheckWordEdges<571>();  // the largest field
}

}  // namespace
}  // namespace cryptolib::f2m::test
