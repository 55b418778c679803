// Fields over a polynomial given at run time: which polynomials are refused,
// that the table reducer gives exactly the built-in reducers' results over the
// standard polynomials, and that it serves other irreducible polynomials of
// the same degree (found here with OpenSSL and checked against it).
#include <gtest/gtest.h>

#include <vector>

#include "cryptolib/f2m/field_slots.h"

namespace cryptolib::f2m::test {
namespace {

template <int m>
using RuntimeReducer = TPolynomialReducer<m, kRuntimePolynomial>;

template <int m>
std::vector<uint32_t> WordsOf(std::initializer_list<int> exponents) {
  std::vector<uint32_t> w(TBigPoly<m>::kWords, 0);
  for (int e : exponents) w[e / 32] |= 1u << (e % 32);
  return w;
}

TEST(F2mRuntimePolynomial, RefusesPolynomialsOfTheWrongDegree) {
  constexpr int m = 163;
  std::shared_ptr<IField<m, TBigPoly<m>>> field;
  struct Row {
    const char* what;
    std::vector<uint32_t> f;
  };
  std::vector<uint32_t> spare = WordsOf<m>({163, 7, 6, 3, 0});
  spare[TBigPoly<m>::kWords - 1] = 1;
  const Row refused[] = {
      {"zero", WordsOf<m>({})},
      {"degree 0", WordsOf<m>({0})},
      {"degree 1", WordsOf<m>({1, 0})},
      {"degree m - 1", WordsOf<m>({162, 7, 6, 3, 0})},
      {"degree m + 1", WordsOf<m>({164, 7, 6, 3, 0})},
      {"top of the value words", WordsOf<m>({191, 0})},
      {"a bit in the spare word", spare},
      {"only the spare word", WordsOf<m>({200})},
  };
  for (const Row& row : refused) {
    field = std::make_shared<TF2mFieldOf<m, 255>>(WordsOf<m>({163, 0}).data());  // must be reset
    EXPECT_EQ(kBadValue, (CreateF2mField<m, 255>(row.f.data(), field))) << row.what;
    EXPECT_EQ(nullptr, field) << row.what;
  }
  EXPECT_EQ(kNullPointer, (CreateF2mField<m, 255>(nullptr, field)));
  EXPECT_EQ(kOk, (CreateF2mField<m, 255>(WordsOf<m>({163, 7, 6, 3, 0}).data(), field)));

  // A built-in field takes only its own standard polynomial.
  EXPECT_EQ(kBadValue, (CreateF2mField<163, 0>(WordsOf<163>({163, 8, 7, 3, 0}).data(), field)));
  std::shared_ptr<IField<233, TBigPoly<233>>> field233;
  EXPECT_EQ(kBadValue, (CreateF2mField<233, 1>(WordsOf<233>({233, 9, 4, 1, 0}).data(), field233)));
  EXPECT_EQ(kOk, (CreateF2mField<233, 0>(WordsOf<233>({233, 9, 4, 1, 0}).data(), field233)));
  EXPECT_EQ(kOk, (CreateF2mField<233, 1>(WordsOf<233>({233, 74, 0}).data(), field233)));
}

// A reducer made directly over a polynomial the factory refuses stays inside
// its buffers: the degree-0 and zero polynomials reduce nothing.
TEST(F2mRuntimePolynomial, RefusedPolynomialsReduceNothing) {
  constexpr int m = 163;
  constexpr int kDouble = TBigPoly<m>::kDoubleWords;
  for (const auto& f : {WordsOf<m>({}), WordsOf<m>({0}), WordsOf<m>({200})}) {
    RuntimeReducer<m> reducer(f.data());
    EXPECT_FALSE(reducer.IsUsable());
    TBigPoly<m> x{}, r;
    for (int i = 0; i < kDouble; ++i) x[i] = 0x01010101u * (i + 1);
    reducer.Reduce(x, r);
    for (int i = 0; i < kDouble; ++i) EXPECT_EQ(x[i], r[i]) << "word " << i;
  }
  RuntimeReducer<m> zero(WordsOf<m>({}).data());
  EXPECT_EQ(-1, zero.Degree());
  EXPECT_EQ(0, zero.BitLength());
  RuntimeReducer<m> spareOnly(WordsOf<m>({200}).data());
  EXPECT_EQ(-1, spareOnly.Degree());
}

TEST(F2mRuntimePolynomial, DegreeAndBitLengthOfB283) {
  RuntimeReducer<283> reducer(WordsOf<283>({283, 12, 7, 5, 0}).data());
  EXPECT_TRUE(reducer.IsUsable());
  EXPECT_EQ(283, reducer.Degree());
  EXPECT_EQ(284, reducer.BitLength());
}

// The run-time reducer over a standard polynomial and the built-in reducer of
// that polynomial agree word for word on whole double-length values.
template <int m, int k>
void CheckSameAsBuiltIn() {
  using E = TBigPoly<m>;
  const TPolynomialReducer<m, k> builtIn;
  const RuntimeReducer<m> runtime(TPolynomialReducer<m, k>::StandardWords());
  ASSERT_TRUE(runtime.IsUsable());
  ASSERT_TRUE(builtIn.IsUsable());
  for (int round = 0; round < 50; ++round) {
    E x{};
    const std::vector<uint32_t> w = RandomWords(E::kDoubleWords);
    for (int i = 0; i < E::kDoubleWords; ++i) x[i] = w[i];
    // Every other round the degree of a product, 2m - 2; else all 2W words.
    if (round % 2 == 1) TPolyWords<E::kDoubleWords>::ClearBitsAbove(x, 2 * m - 2);
    E a, b;
    builtIn.Reduce(x, a);
    runtime.Reduce(x, b);
    ASSERT_TRUE(SameElement(a, b)) << "m = " << m << ", kind " << k << ", round " << round;
  }
}

TEST(F2mRuntimePolynomial, SameResultsAsBuiltInReducers) {
  CheckSameAsBuiltIn<163, 0>();
  CheckSameAsBuiltIn<163, 1>();
  CheckSameAsBuiltIn<167, 0>();
  CheckSameAsBuiltIn<173, 0>();
  CheckSameAsBuiltIn<179, 0>();
  CheckSameAsBuiltIn<191, 0>();
  CheckSameAsBuiltIn<233, 0>();
  CheckSameAsBuiltIn<233, 1>();
  CheckSameAsBuiltIn<257, 0>();
  CheckSameAsBuiltIn<283, 1>();
  CheckSameAsBuiltIn<307, 0>();
  CheckSameAsBuiltIn<367, 0>();
  CheckSameAsBuiltIn<409, 1>();
  CheckSameAsBuiltIn<431, 0>();
  CheckSameAsBuiltIn<571, 1>();
}

// For prime m (every degree here), f with f(0) = f(1) = 1 is irreducible
// exactly when x^(2^m) = x mod f.
bool IsIrreducible(const std::vector<int>& arr, BN_CTX* ctx) {
  BnPtr x(BN_new()), t(BN_new());
  BN_set_word(x.get(), 2);
  BN_copy(t.get(), x.get());
  for (int i = 0; i < arr.front(); ++i) BN_GF2m_mod_sqr_arr(t.get(), t.get(), arr.data(), ctx);
  return BN_cmp(t.get(), x.get()) == 0;
}

// The first irreducible trinomial or pentanomial of degree m, in a fixed search
// order, that is not the standard polynomial; with a middle term far from
// x^m when one exists, so the folds cross several words.
std::vector<int> OtherIrreducible(int m, const std::vector<int>& standard, BN_CTX* ctx) {
  for (int a = m / 2; a > 1; --a) {
    const std::vector<int> arr = {m, a, 0, -1};
    if (arr != standard && IsIrreducible(arr, ctx)) return arr;
  }
  for (int a = 3; a < 40; ++a) {
    for (int b = 2; b < a; ++b) {
      for (int c = 1; c < b; ++c) {
        const std::vector<int> arr = {m, a, b, c, 0, -1};
        if (arr != standard && IsIrreducible(arr, ctx)) return arr;
      }
    }
  }
  return {};
}

class F2mOtherPolynomial : public ::testing::TestWithParam<F2mFieldCase> {};
INSTANTIATE_TEST_SUITE_P(RuntimeFields, F2mOtherPolynomial, ::testing::ValuesIn(F2mFieldCases(true)),
                         F2mFieldCaseName);

TEST_P(F2mOtherPolynomial, MatchesOpenSsl) {
  constexpr RingSlots::Reg A = RingSlots::kA, B = RingSlots::kB, R = RingSlots::kR;
  const int m = GetParam().m;
  BnCtxPtr ctx(BN_CTX_new());
  const std::vector<int> arr = OtherIrreducible(m, GetParam().polynomial.exponents, ctx.get());
  ASSERT_FALSE(arr.empty());
  const Gf2mPolynomial poly{arr};
  std::unique_ptr<RingSlots> field = GetParam().makeOver(poly.Words(GetParam().words));
  ASSERT_NE(nullptr, field);
  BnPtr want(BN_new());
  for (int round = 0; round < 10; ++round) {
    const mpz_class a = RandomPoly(m), b = RandomPoly(m);
    field->Set(A, a);
    field->Set(B, b);
    field->Mul(A, B, R);
    ASSERT_EQ(1, BN_GF2m_mod_mul_arr(want.get(), ToBn(a).get(), ToBn(b).get(), arr.data(), ctx.get()));
    EXPECT_EQ(FromBn(want.get()), field->Get(R)) << "x^" << arr[1];
    field->Sqr(A, R);
    ASSERT_EQ(1, BN_GF2m_mod_sqr_arr(want.get(), ToBn(a).get(), arr.data(), ctx.get()));
    EXPECT_EQ(FromBn(want.get()), field->Get(R));
    if (a == 0) continue;
    field->Inverse(A, R);
    ASSERT_EQ(1, BN_GF2m_mod_inv_arr(want.get(), ToBn(a).get(), arr.data(), ctx.get()));
    EXPECT_EQ(FromBn(want.get()), field->Get(R));
  }
  const mpz_class a = RandomPoly(m);
  field->Set(A, a);
  field->Sqrt(A, R);
  ASSERT_EQ(1, BN_GF2m_mod_sqrt_arr(want.get(), ToBn(a).get(), arr.data(), ctx.get()));
  EXPECT_EQ(FromBn(want.get()), field->Get(R));
}

// A reducible polynomial of degree m is accepted (nothing tests
// irreducibility), but an element sharing a factor with it gets 0 from
// Inverse rather than a false inverse.
TEST(F2mRuntimePolynomial, NoFalseInverseModuloAReduciblePolynomial) {
  constexpr int m = 163;
  // (x + 1)(x^162 + ... ): x^163 + 1 has the factor x + 1.
  std::shared_ptr<IField<m, TBigPoly<m>>> field;
  ASSERT_EQ(kOk, (CreateF2mField<m, 255>(WordsOf<m>({163, 0}).data(), field)));
  TBigPoly<m> r;
  field->Inverse(Small<m>(3), r);  // x + 1
  EXPECT_TRUE(SameElement(Small<m>(0), r));
  field->Inverse(Small<m>(2), r);  // x is a unit: x * x^162 = 1
  EXPECT_TRUE(SameElement(Monomial<m>(162), r));
}

}  // namespace
}  // namespace cryptolib::f2m::test
