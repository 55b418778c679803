// Edge values of every binary field type: the modulus and its bit length,
// shifts, additions, inversion, powers, square roots, trace and half-trace
// identities, random elements, and the operations whose trivial cases must
// still write their result (negation, shift by zero, zero exponents).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cryptolib/f2m/field_cases.h"
#include "tests/support/test_rng.h"

namespace cryptolib::f2m::test {
namespace {

template <class Case>
class F2mFieldEdges : public ::testing::Test {
 protected:
  using E = typename Case::Element;
  static constexpr int m = Case::m;
  static constexpr int W = Case::W;

  void SetUp() override {
    field_ = Case::Make();
    ASSERT_NE(nullptr, field_);
    f_ = Case::Polynomial().Words(W);
  }

  // f - x^m: what x^m reduces to.
  E LowTerms() const {
    E r{};
    for (int i = 0; i < W; ++i) r[i] = f_[i];
    r[m / 32] ^= 1u << (m % 32);
    return r;
  }

  // An element object whose every storage word is garbage, to show that an
  // operation wrote its result.
  static E Junk() {
    E r;
    for (int i = 0; i < E::kStorageWords; ++i) r[i] = 0xA5A5A5A5u;
    return r;
  }

  std::shared_ptr<typename Case::IFieldType> field_;
  std::vector<uint32_t> f_;
};

TYPED_TEST_SUITE(F2mFieldEdges, AllFieldCases, FieldCaseNames);

TYPED_TEST(F2mFieldEdges, ModulusAndBitLength) {
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  EXPECT_EQ(m + 1, F.GetBitLength());
  const auto* modulus = F.GetModulus();
  for (int i = 0; i < TestFixture::W; ++i) EXPECT_EQ(this->f_[i], (*modulus)[i]) << "word " << i;
  EXPECT_EQ(2, F.Jacobi(Small<m>(0)));
  EXPECT_EQ(2, F.Jacobi(Small<m>(1)));
  EXPECT_EQ(2, F.Jacobi(RandomElement<m>()));
}

TYPED_TEST(F2mFieldEdges, ReduceAndShiftLeft) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  E r;
  F.Reduce(Monomial<m>(m), r);
  EXPECT_TRUE(SameElement(this->LowTerms(), r));
  const E a = RandomElement<m>();
  E x{};
  for (int i = 0; i < TestFixture::W; ++i) x[i] = a[i];
  F.Reduce(x, r);
  EXPECT_TRUE(SameElement(a, r));
  F.Reduce(Small<m>(0), r);
  EXPECT_TRUE(SameElement(Small<m>(0), r));

  F.ShiftLeft1(Monomial<m>(m - 1), r);
  EXPECT_TRUE(SameElement(this->LowTerms(), r));
  F.ShiftLeft1(Monomial<m>(m - 2), r);
  EXPECT_TRUE(SameElement(Monomial<m>(m - 1), r));
  F.ShiftLeft1(Small<m>(0), r);
  EXPECT_TRUE(SameElement(Small<m>(0), r));

  E one, viaShift;
  F.ShiftLeft1(a, one);
  F.ShiftLeft(a, 1, viaShift);
  EXPECT_TRUE(SameElement(one, viaShift));
  F.ShiftLeft(a, 0, viaShift);
  EXPECT_TRUE(SameElement(a, viaShift));
  E byWord;
  F.MulWord(a, 2, byWord);
  EXPECT_TRUE(SameElement(one, byWord));
  F.MulWord(a, 1, byWord);
  EXPECT_TRUE(SameElement(a, byWord));
  F.MulWord(a, 0, byWord);
  EXPECT_TRUE(SameElement(Small<m>(0), byWord));
}

TYPED_TEST(F2mFieldEdges, ShiftRightWritesItsResult) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  const E a = RandomElement<m>();
  E r = TestFixture::Junk();
  F.ShiftRight(a, 0, r);
  EXPECT_TRUE(SameElement(a, r));

  F.ShiftRight1(Small<m>(1), r);
  EXPECT_TRUE(SameElement(Small<m>(0), r));
  E by32, by33, thenOne;
  F.ShiftRight(a, 32, by32);
  for (int i = 0; i + 1 < TestFixture::W; ++i) EXPECT_EQ(a[i + 1], by32[i]);
  EXPECT_EQ(0u, by32[TestFixture::W - 1]);
  F.ShiftRight(a, 33, by33);
  F.ShiftRight1(by32, thenOne);
  EXPECT_TRUE(SameElement(thenOne, by33));
}

TYPED_TEST(F2mFieldEdges, AdditionsAndNegation) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  const E a = RandomElement<m>(), b = RandomElement<m>();
  E sum, diff;
  F.Add(a, b, sum);
  F.Sub(a, b, diff);
  EXPECT_TRUE(SameElement(sum, diff));
  F.Add(a, a, sum);
  EXPECT_TRUE(SameElement(Small<m>(0), sum));

  E w1, w2;
  F.AddWord(a, 0xFFFF0001u, w1);
  F.SubWord(a, 0xFFFF0001u, w2);
  EXPECT_TRUE(SameElement(w1, w2));
  EXPECT_EQ(a[0] ^ 0xFFFF0001u, w1[0]);
  for (int i = 1; i < TestFixture::W; ++i) EXPECT_EQ(a[i], w1[i]);

  E p = a, q = a;
  F.AddWordInPlace(7, p);
  F.SubWordInPlace(7, q);
  EXPECT_TRUE(SameElement(p, q));
  EXPECT_EQ(a[0] ^ 7u, p[0]);

  E target = a, other = a;
  const E addend = b;
  F.AddInPlace(addend, target);
  F.SubInPlace(addend, other);
  EXPECT_TRUE(SameElement(target, other));
  F.Add(a, b, sum);
  EXPECT_TRUE(SameElement(sum, target));
  EXPECT_TRUE(SameElement(b, addend));

  E neg = TestFixture::Junk();
  F.Negate(a, neg);
  EXPECT_TRUE(SameElement(a, neg));
  E same = a;
  F.NegateInPlace(same);
  EXPECT_TRUE(SameElement(a, same));
}

TYPED_TEST(F2mFieldEdges, Inverse) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  E r = TestFixture::Junk();
  F.Inverse(Small<m>(0), r);
  EXPECT_TRUE(SameElement(Small<m>(0), r)) << "zero has no inverse";
  F.Inverse(Small<m>(1), r);
  EXPECT_TRUE(SameElement(Small<m>(1), r));
  // 1/x = (f + 1) / x.
  E expect{};
  for (int i = 0; i < TestFixture::W; ++i) expect[i] = this->f_[i];
  expect[0] ^= 1;
  TPolyWords<TestFixture::W>::ShiftRight1(expect, expect);
  F.Inverse(Small<m>(2), r);
  EXPECT_TRUE(SameElement(expect, r));

  for (int round = 0; round < 5; ++round) {
    const E a = RandomElement<m>();
    if (TPolyWords<TestFixture::W>::IsZero(a)) continue;
    E inv, product;
    F.Inverse(a, inv);
    F.Mul(a, inv, product);
    EXPECT_TRUE(SameElement(Small<m>(1), product));
    EXPECT_LT(TPolyWords<TestFixture::W>::Degree(inv), m);
    EXPECT_EQ(0u, inv[TestFixture::W - 1]);
  }
}

TYPED_TEST(F2mFieldEdges, PowersWithTrivialExponents) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  const E a = RandomElement<m>();
  for (const E& base : {a, Small<m>(0)}) {
    E r = TestFixture::Junk();
    F.PowWord(base, 0, r);
    EXPECT_TRUE(SameElement(Small<m>(1), r)) << "a^0 is 1";
    r = TestFixture::Junk();
    F.Pow(base, Small<m>(0), r);
    EXPECT_TRUE(SameElement(Small<m>(1), r)) << "a^0 is 1";
  }
  E r, sq;
  F.PowWord(a, 1, r);
  EXPECT_TRUE(SameElement(a, r));
  F.Pow(a, Small<m>(1), r);
  EXPECT_TRUE(SameElement(a, r));
  F.PowWord(a, 2, r);
  F.Sqr(a, sq);
  EXPECT_TRUE(SameElement(sq, r));
  F.PowWord(Small<m>(0), 12345, r);
  EXPECT_TRUE(SameElement(Small<m>(0), r));
  E inPlace = a;
  F.PowWord(inPlace, 77, inPlace);
  F.PowWord(a, 77, r);
  EXPECT_TRUE(SameElement(r, inPlace));

  // 2^m - 1 and 2^m - 2: the multiplicative group has order 2^m - 1.
  E orderExp{};
  for (int i = 0; i < m; ++i) orderExp[i / 32] |= 1u << (i % 32);
  E invExp = orderExp;
  invExp[0] ^= 1;
  if (!TPolyWords<TestFixture::W>::IsZero(a)) {
    F.Pow(a, orderExp, r);
    EXPECT_TRUE(SameElement(Small<m>(1), r));
    E inv;
    F.Pow(a, invExp, r);
    F.Inverse(a, inv);
    EXPECT_TRUE(SameElement(inv, r));
  }
}

TYPED_TEST(F2mFieldEdges, SquaresAndRoots) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  E r;
  for (int i : {0, 1, 31, 32, m / 2 - 1}) {
    F.Sqr(Monomial<m>(i), r);
    EXPECT_TRUE(SameElement(Monomial<m>(2 * i), r)) << "x^" << i;
  }
  for (uint32_t v : {0u, 1u}) {
    E root = TestFixture::Junk();
    EXPECT_TRUE(F.Sqrt(Small<m>(v), root));
    EXPECT_TRUE(SameElement(Small<m>(v), root));
  }
  const E a = RandomElement<m>();
  E root, back, inPlace = a;
  EXPECT_TRUE(F.Sqrt(a, root));
  F.Sqr(root, back);
  EXPECT_TRUE(SameElement(a, back));
  EXPECT_TRUE(F.Sqrt(inPlace, inPlace));
  EXPECT_TRUE(SameElement(root, inPlace));
}

TYPED_TEST(F2mFieldEdges, TraceAndHalfTraceIdentities) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  auto& F = *this->field_;
  EXPECT_EQ(0, F.Trace(Small<m>(0)));
  EXPECT_EQ(1, F.Trace(Small<m>(1)));  // every degree here is odd
  E h = TestFixture::Junk();
  F.HalfTrace(Small<m>(0), h);
  EXPECT_TRUE(SameElement(Small<m>(0), h));
  F.HalfTrace(Small<m>(1), h);
  EXPECT_TRUE(SameElement(Small<m>(((m + 1) / 2) % 2), h));

  for (int round = 0; round < 4; ++round) {
    const E a = RandomElement<m>(), b = RandomElement<m>();
    E sq, sum;
    F.Sqr(a, sq);
    F.Add(a, b, sum);
    const int ta = F.Trace(a);
    ASSERT_TRUE(ta == 0 || ta == 1);
    EXPECT_EQ(ta, F.Trace(sq));
    EXPECT_EQ(ta ^ F.Trace(b), F.Trace(sum));

    // H(a)^2 + H(a) = a + Tr(a).
    E z, z2, lhs, rhs;
    F.HalfTrace(a, z);
    F.Sqr(z, z2);
    F.Add(z2, z, lhs);
    F.AddWord(a, static_cast<uint32_t>(ta), rhs);
    EXPECT_TRUE(SameElement(rhs, lhs));
    E inPlace = a;
    F.HalfTrace(inPlace, inPlace);
    EXPECT_TRUE(SameElement(z, inPlace));
  }
}

// Records each request and answers with 0xFF bytes.
class RecordingRng : public cryptolib::test::TestRngBase {
 public:
  int32_t GenerateRandom(void* out, uint32_t length) override {
    if (out == nullptr || length == 0) return kNullPointer;
    lengths.push_back(length);
    std::memset(out, 0xFF, length);
    return kOk;
  }
  std::vector<uint32_t> lengths;
};

TYPED_TEST(F2mFieldEdges, RandomElements) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  constexpr int W = TestFixture::W;
  auto& F = *this->field_;
  RecordingRng rng;
  E r = TestFixture::Junk();
  ASSERT_EQ(kOk, F.Random(rng, r));
  ASSERT_EQ(1u, rng.lengths.size());
  EXPECT_EQ(static_cast<uint32_t>((m + 7) / 8), rng.lengths[0]);
  E allBits{};
  for (int i = 0; i < m; ++i) allBits[i / 32] |= 1u << (i % 32);
  EXPECT_TRUE(SameElement(allBits, r)) << "every generated bit below x^m kept, nothing above";

  cryptolib::test::FailingRng failing;
  r = TestFixture::Junk();
  EXPECT_EQ(kNotReady, F.Random(failing, r));
  EXPECT_TRUE(SameElement(Small<m>(0), r)) << "a failed draw leaves no stale words";

  cryptolib::test::SeededRng os;
  E first, second;
  ASSERT_EQ(kOk, F.Random(os, first));
  ASSERT_EQ(kOk, F.Random(os, second));
  EXPECT_FALSE(SameElement(first, second));
  EXPECT_LT(TPolyWords<W>::Degree(first), m);

  for (int round = 0; round < 8; ++round) {
    E c = TestFixture::Junk();
    F.RandomRand(c);
    EXPECT_LT(TPolyWords<W>::Degree(c), m);
    EXPECT_EQ(0u, c[W - 1]);
    for (int i = 0; i < W - 1; ++i) EXPECT_EQ(0u, c[i] & 0x80008000u) << "word " << i;
  }
}

TYPED_TEST(F2mFieldEdges, ClearBitsAbove) {
  using E = typename TestFixture::E;
  constexpr int m = TestFixture::m;
  constexpr int W = TestFixture::W;
  E ones{};
  for (int i = 0; i < W; ++i) ones[i] = 0xFFFFFFFFu;
  E a = ones;
  E::ClearBitsAbove(a, m + 1);
  EXPECT_TRUE(SameElement(ones, a));
  E::ClearBitsAbove(a, m - 1);
  EXPECT_EQ(m - 1, TPolyWords<W>::Degree(a));
  int bits = 0;
  for (int i = 0; i < W; ++i) bits += __builtin_popcount(a[i]);
  EXPECT_EQ(m, bits);
  a = ones;
  E::ClearBitsAbove(a, 31);
  EXPECT_TRUE(SameElement(Small<m>(0xFFFFFFFFu), a));
}

// The 163-bit field, the same under both standards.
TEST(F2mField163, ModulusWordsAndBitLength) {
  const uint32_t expected[7] = {0xC9, 0, 0, 0, 0, 8, 0};
  std::shared_ptr<IField<163, TBigPoly<163>>> fields[3];
  ASSERT_EQ(kOk, (CreateF2mField<163, 0>(expected, fields[0])));
  ASSERT_EQ(kOk, (CreateF2mField<163, 1>(expected, fields[1])));
  ASSERT_EQ(kOk, (CreateF2mField<163, 255>(expected, fields[2])));
  for (const auto& field : fields) {
    EXPECT_EQ(164, field->GetBitLength());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], (*field->GetModulus())[i]);
    TBigPoly<163> r;
    field->ShiftLeft1(Monomial<163>(162), r);
    EXPECT_TRUE(SameElement(Small<163>(0xC9), r));
    field->ShiftLeft1(Monomial<163>(161), r);
    EXPECT_TRUE(SameElement(Monomial<163>(162), r));
  }
  // The two standards' 163-bit fields agree operation by operation.
  const TBigPoly<163> a = RandomElement<163>(), b = RandomElement<163>();
  TBigPoly<163> r0, r1;
  fields[0]->Mul(a, b, r0);
  fields[1]->Mul(a, b, r1);
  EXPECT_TRUE(SameElement(r0, r1));
  fields[0]->Inverse(a, r0);
  fields[1]->Inverse(a, r1);
  EXPECT_TRUE(SameElement(r0, r1));
  EXPECT_EQ(fields[0]->Trace(a), fields[1]->Trace(a));
}

// A field is allocated on a 16-byte boundary and may be released through
// either of its bases: the field interface or its reducer.
TEST(F2mField163, AlignedAndReleasedThroughEitherBase) {
  using Field = TF2mFieldOf<163, 255>;
  const uint32_t f[7] = {0xC9, 0, 0, 0, 0, 8, 0};
  Field* viaField = new Field(f);
  ASSERT_NE(nullptr, viaField);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(viaField) % 16);
  IField<163, TBigPoly<163>>* asField = viaField;
  delete asField;
  IReducer<163, TBigPoly<163>>* asReducer = new TF2mFieldOf<163, 0>();
  ASSERT_NE(nullptr, asReducer);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(asReducer) % 16);
  TBigPoly<163> x{}, r;
  x[5] = 8;  // x^163
  asReducer->Reduce(x, r);
  EXPECT_TRUE(SameElement(Small<163>(0xC9), r));
  delete asReducer;
}

}  // namespace
}  // namespace cryptolib::f2m::test
