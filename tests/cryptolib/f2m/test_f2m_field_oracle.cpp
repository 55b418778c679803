// Every binary field type set beside OpenSSL's GF(2^m) arithmetic on random
// elements: products, squares, inverses, square roots, powers, long shifts,
// reduction of whole double-length values, and the trace and half-trace
// against OpenSSL's quadratic solver.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include "cryptolib/f2m/field_cases.h"

namespace cryptolib::f2m::test {
namespace {

template <class Case>
class F2mFieldOracle : public ::testing::Test {
 protected:
  using E = typename Case::Element;
  static constexpr int m = Case::m;

  void SetUp() override {
    field_ = Case::Make();
    ASSERT_NE(nullptr, field_);
    poly_ = Case::Polynomial();
    ctx_.reset(BN_CTX_new());
  }

  const int* P() const { return poly_.Arr(); }

  std::shared_ptr<typename Case::IFieldType> field_;
  Gf2mPolynomial poly_;
  BnCtxPtr ctx_;
};

TYPED_TEST_SUITE(F2mFieldOracle, AllFieldCases, FieldCaseNames);

TYPED_TEST(F2mFieldOracle, MulAndMulWord) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 40; ++round) {
    E a = RandomElement<m>(), b = RandomElement<m>();
    if (round == 0) {  // every bit below x^m set
      for (int i = 0; i < E::kValueWords; ++i) a[i] = b[i] = 0xFFFFFFFFu;
      E::ClearBitsAbove(a, m - 1);
      E::ClearBitsAbove(b, m - 1);
    }
    E r;
    F.Mul(a, b, r);
    ASSERT_EQ(1, BN_GF2m_mod_mul_arr(want.get(), ToBn(a).get(), ToBn(b).get(), this->P(), this->ctx_.get()));
    ASSERT_TRUE(SameElement(FromBn<m>(want.get()), r)) << "round " << round;
    E swapped;
    F.Mul(b, a, swapped);
    EXPECT_TRUE(SameElement(r, swapped));
    E inPlace = a;
    F.Mul(inPlace, b, inPlace);
    EXPECT_TRUE(SameElement(r, inPlace));

    const uint32_t w = round == 1 ? 0x80000000u : b[0];
    F.MulWord(a, w, r);
    ASSERT_EQ(1, BN_GF2m_mod_mul_arr(want.get(), ToBn(a).get(), ToBn(Small<m>(w)).get(), this->P(),
                                     this->ctx_.get()));
    EXPECT_TRUE(SameElement(FromBn<m>(want.get()), r)) << "word " << w;
  }
}

TYPED_TEST(F2mFieldOracle, SqrAndSqrt) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 30; ++round) {
    E a = round == 0 ? Monomial<m>(m - 1) : RandomElement<m>();
    E r;
    F.Sqr(a, r);
    ASSERT_EQ(1, BN_GF2m_mod_sqr_arr(want.get(), ToBn(a).get(), this->P(), this->ctx_.get()));
    ASSERT_TRUE(SameElement(FromBn<m>(want.get()), r)) << "round " << round;
    E product;
    F.Mul(a, a, product);
    EXPECT_TRUE(SameElement(r, product));
    if (round < 4) {
      E root;
      EXPECT_TRUE(F.Sqrt(a, root));
      ASSERT_EQ(1, BN_GF2m_mod_sqrt_arr(want.get(), ToBn(a).get(), this->P(), this->ctx_.get()));
      EXPECT_TRUE(SameElement(FromBn<m>(want.get()), root));
    }
  }
}

TYPED_TEST(F2mFieldOracle, Inverse) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 20; ++round) {
    E a = round == 0 ? Monomial<m>(m - 1) : RandomElement<m>();
    if (TPolyWords<E::kWords>::IsZero(a)) continue;
    E r;
    F.Inverse(a, r);
    ASSERT_EQ(1, BN_GF2m_mod_inv_arr(want.get(), ToBn(a).get(), this->P(), this->ctx_.get()));
    ASSERT_TRUE(SameElement(FromBn<m>(want.get()), r)) << "round " << round;
    E inPlace = a;
    F.Inverse(inPlace, inPlace);
    EXPECT_TRUE(SameElement(r, inPlace));
    E back;
    F.Inverse(r, back);
    EXPECT_TRUE(SameElement(a, back));
  }
}

TYPED_TEST(F2mFieldOracle, PowAndPowWord) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 4; ++round) {
    const E a = RandomElement<m>();
    E e{};
    const std::vector<uint32_t> ew = RandomWords(E::kWords);  // the spare word counts too
    for (int i = 0; i < E::kWords; ++i) e[i] = ew[i];
    E r;
    F.Pow(a, e, r);
    ASSERT_EQ(1, BN_GF2m_mod_exp_arr(want.get(), ToBn(a).get(), ToBn(e).get(), this->P(), this->ctx_.get()));
    EXPECT_TRUE(SameElement(FromBn<m>(want.get()), r)) << "round " << round;
    E shared = e;  // the result in the exponent's storage
    F.Pow(a, shared, shared);
    EXPECT_TRUE(SameElement(r, shared));

    const uint32_t w = ew[0];
    F.PowWord(a, w, r);
    ASSERT_EQ(1, BN_GF2m_mod_exp_arr(want.get(), ToBn(a).get(), ToBn(Small<m>(w)).get(), this->P(),
                                     this->ctx_.get()));
    EXPECT_TRUE(SameElement(FromBn<m>(want.get()), r)) << "word exponent " << w;
    E viaPow;
    F.Pow(a, Small<m>(w), viaPow);
    EXPECT_TRUE(SameElement(r, viaPow));
  }
}

// OpenSSL solves z^2 + z = u exactly when Tr(u) = 0; the half-trace is one of
// the two roots z, z + 1.
TYPED_TEST(F2mFieldOracle, TraceAndHalfTraceAgainstQuadraticSolver) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  BnPtr z(BN_new());
  int solvable = 0;
  for (int round = 0; round < 12; ++round) {
    E u = RandomElement<m>();
    if (round % 2 == 1) {  // z^2 + z always has trace 0
      E z2;
      F.Sqr(u, z2);
      F.AddInPlace(z2, u);
    }
    const int solved = BN_GF2m_mod_solve_quad_arr(z.get(), ToBn(u).get(), this->P(), this->ctx_.get());
    ERR_clear_error();
    ASSERT_EQ(solved == 1 ? 0 : 1, F.Trace(u)) << "round " << round;
    if (solved != 1) continue;
    ++solvable;
    E h;
    F.HalfTrace(u, h);
    E root = FromBn<m>(z.get()), other;
    F.AddWord(root, 1, other);
    EXPECT_TRUE(SameElement(root, h) || SameElement(other, h));
  }
  EXPECT_GT(solvable, 0);
}

TYPED_TEST(F2mFieldOracle, ShiftLeftAndReduce) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  BnPtr shifted(BN_new()), want(BN_new());
  const uint32_t counts[] = {0, 1, 31, 32, 33, m - 1, m, 32 * E::kWords, 32 * E::kWords + 5, 1000, 5000};
  for (uint32_t n : counts) {
    const E a = RandomElement<m>();
    E r;
    F.ShiftLeft(a, n, r);
    ASSERT_EQ(1, BN_lshift(shifted.get(), ToBn(a).get(), static_cast<int>(n)));
    ASSERT_EQ(1, BN_GF2m_mod_arr(want.get(), shifted.get(), this->P()));
    EXPECT_TRUE(SameElement(FromBn<m>(want.get()), r)) << "n = " << n;
  }
  // Whole double-length values, every word random.
  for (int round = 0; round < 10; ++round) {
    E x{};
    const std::vector<uint32_t> xw = RandomWords(E::kDoubleWords);
    for (int i = 0; i < E::kDoubleWords; ++i) x[i] = xw[i];
    E r;
    F.Reduce(x, r);
    ASSERT_EQ(1, BN_GF2m_mod_arr(want.get(), BnFromWords(x, E::kDoubleWords).get(), this->P()));
    EXPECT_TRUE(SameElement(FromBn<m>(want.get()), r));
    F.Reduce(x, x);  // in place
    EXPECT_TRUE(SameElement(r, x));
  }
}

}  // namespace
}  // namespace cryptolib::f2m::test
