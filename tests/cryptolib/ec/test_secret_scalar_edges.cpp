// The edges of the secret-scalar multiplications, ladder and comb, against
// OpenSSL's EC_POINT_mul: 0, 1, 2, n - 1, n, n + 1, scalars with leading
// zero words, a scalar with the spare word set, and k with k + n carrying
// into a new word (the DSTU 4145 curve m = 257, whose order has 256 bits).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "cryptolib/ec/group_instances.h"
#include "cryptolib/ec/secret_scalar.h"
#include "cryptolib/f2mcurves/curve_cases.h"
#include "tests/cryptolib/ec/no_builtin_table.h"

namespace cryptolib::ec::test {
namespace {

template <class Case>
class SecretScalarEdgeTest : public ::testing::Test {
 protected:
  static constexpr int N = Case::m;
  using Scalar = typename Case::Scalar;
  using Affine = typename Case::Affine;
  using Pre = TAdditiveGroupPre<N, Affine, typename Case::Projective, typename Case::Curve, NoBuiltInTable>;
  using PreMx = TAdditiveGroupPreMx<N, Affine, typename Case::Projective, typename Case::Curve>;

  struct Row {
    const char* name;
    Scalar k;
  };

  static CurveWorld<Case>& w() {
    static CurveWorld<Case> world;
    return world;
  }

  // 2^bits - n + delta.
  static Scalar PowerMinusOrder(int bits, int delta) {
    Bn k(BN_new()), power(BN_new());
    BN_set_bit(power.get(), bits);
    BN_sub(k.get(), power.get(), w().order.get());
    BN_add_word(k.get(), static_cast<BN_ULONG>(delta));
    Scalar s{};
    BnToWords(k.get(), s.w, Scalar::kWords);
    return s;
  }

  static std::vector<Row> Rows() {
    auto& world = w();
    const int t = TSecretScalar<N>::BitLength(world.n.w);
    Scalar leadingZeros{}, lowWords{}, spareWord = world.RandomScalar(), allOnes{};
    leadingZeros.w[0] = 0xDEADBEEFu;  // one value word, zero words above
    lowWords.w[0] = 7;
    lowWords.w[1] = 0x80000000u;  // top bit at the top of a word
    spareWord.w[Scalar::kWords - 1] = 1;  // far above n: reduced first
    for (int i = 0; i < Scalar::kWords; ++i) allOnes.w[i] = 0xFFFFFFFFu;
    std::vector<Row> rows = {
        {"0", world.Word(0)},
        {"1", world.Word(1)},
        {"2", world.Word(2)},
        {"n - 1", world.OrderPlus(-1)},
        {"n", world.OrderPlus(0)},
        {"n + 1", world.OrderPlus(1)},
        {"one low word", leadingZeros},
        {"two low words", lowWords},
        {"spare word set", spareWord},
        {"all words ones", allOnes},
        // k + n reaches 2^t exactly, and just stays below it.
        {"k + n = 2^t", PowerMinusOrder(t, 0)},
        {"k + n = 2^t + 1", PowerMinusOrder(t, 1)},
        {"random", world.RandomScalar()},
    };
    // k + n = 2^t - 1: the largest k that moves to k + 2n.
    Row below{"k + n = 2^t - 1", PowerMinusOrder(t, 0)};
    Bn k = WordsToBn(below.k.w, Scalar::kWords);
    BN_sub_word(k.get(), 1);
    BnToWords(k.get(), below.k.w, Scalar::kWords);
    rows.push_back(below);
    return rows;
  }
};

using EdgeCurveCases = ::testing::Types<CurveCase<257, 0, 0>, CurveCase<163, 1, NID_sect163r2>>;
TYPED_TEST_SUITE(SecretScalarEdgeTest, EdgeCurveCases, CurveCaseNames);

TYPED_TEST(SecretScalarEdgeTest, LadderAndCombAgreeWithOpenSsl) {
  using Affine = typename TestFixture::Affine;
  using Pre = typename TestFixture::Pre;
  using PreMx = typename TestFixture::PreMx;
  auto& w = this->w();
  std::unique_ptr<Pre> pre(new Pre(w.g, w.n, w.serial, w.h, nullptr));
  std::unique_ptr<PreMx> preMx(new PreMx(w.g, w.n, w.parallel, w.h));
  Affine p;
  w.serial->MultiplyWord(w.g, 7, p);  // a point other than G
  for (const auto& row : this->Rows()) {
    const Affine wantP = w.OsslMul(row.k, p), wantG = w.OsslMul(row.k, w.g);
    Affine r;
    w.serial->Multiply(p, row.k, r);
    EXPECT_TRUE(r.IsEqual(wantP)) << "ladder, " << row.name;
    w.parallel->Multiply(p, row.k, r);
    EXPECT_TRUE(r.IsEqual(wantP)) << "two-section ladder, " << row.name;
    w.serial->MultiplyPublic(p, row.k, r);
    EXPECT_TRUE(r.IsEqual(wantP)) << "public ladder, " << row.name;
    pre->MultiplyBase(row.k, r);
    EXPECT_TRUE(r.IsEqual(wantG)) << "comb, " << row.name;
    preMx->MultiplyBase(row.k, r);
    EXPECT_TRUE(r.IsEqual(wantG)) << "parallel comb, " << row.name;
  }
}

// The recoded scalar: k mod n plus n or 2n, with bit t (and no higher bit)
// set, against BIGNUM arithmetic.
TYPED_TEST(SecretScalarEdgeTest, FixedTopScalar) {
  using Scalar = typename TestFixture::Scalar;
  constexpr int N = TypeParam::m;
  auto& w = this->w();
  Ctx ctx(BN_CTX_new());
  for (const auto& row : this->Rows()) {
    Scalar s{};
    const int t = TSecretScalar<N>::FixedTop(row.k.w, w.n.w, s.w);
    Bn k = WordsToBn(row.k.w, Scalar::kWords), want(BN_new());
    BN_nnmod(want.get(), k.get(), w.order.get(), ctx.get());
    BN_add(want.get(), want.get(), w.order.get());
    if (BN_num_bits(want.get()) != t + 1) BN_add(want.get(), want.get(), w.order.get());
    Bn got = WordsToBn(s.w, Scalar::kWords);
    EXPECT_EQ(0, BN_cmp(want.get(), got.get())) << row.name;
    EXPECT_EQ(t + 1, BN_num_bits(got.get())) << row.name;
  }
}

}  // namespace
}  // namespace cryptolib::ec::test
