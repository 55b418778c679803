// edwards25519 and edwards448 on their limb fields against the generic
// prime-field curve: the base table's k B, the joint multiplication of
// verification on public keys of every order (small-order parts included),
// and point decoding with its rejections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/rfc8032/ed25519_fast.h"
#include "cryptolib/rfc8032/ed448_fast.h"
#include "cryptolib/rfc8032/eddsa_instances.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// The limb functions of one curve, and its generic parameter class.
template <int N>
struct Limbs;

template <>
struct Limbs<255> {
  using Params = VY_RFC8032_PARAMS_CLASS(255, 19);
  static constexpr uint32_t kIndex = 0, kEncoded = 32, kTopScalarMask = 0x0FFFFFFFu;  // below 2^252 < L
  static constexpr auto MultiplyBase = ed25519_fast::MultiplyBase;
  static constexpr auto CheckSignature = ed25519_fast::CheckSignature;
  static constexpr auto Decode = ed25519_fast::Decode;
  static constexpr auto IsBasePoint = ed25519_fast::IsBasePoint;
};

template <>
struct Limbs<448> {
  using Params = VY_RFC8032_PARAMS_CLASS(448, 0);
  static constexpr uint32_t kIndex = 1, kEncoded = 57, kTopScalarMask = 0x1FFFFFFFu;  // below 2^445 < L
  static constexpr auto MultiplyBase = ed448_fast::MultiplyBase;
  static constexpr auto CheckSignature = ed448_fast::CheckSignature;
  static constexpr auto Decode = ed448_fast::Decode;
  static constexpr auto IsBasePoint = ed448_fast::IsBasePoint;
};

template <class T>
class EdwardsLimbs : public ::testing::Test {
 protected:
  static constexpr int N = T::value;
  using L = Limbs<N>;
  using Params = typename L::Params;
  using Affine = typename Params::Affine;
  using Scalar = TBigNum<N>;
  static constexpr int kWords = Scalar::kValueWords;
  static constexpr size_t kCoordinateBytes = 4 * kWords;

  void SetUp() override { ASSERT_TRUE(params_.IsUsable()); }

  Scalar RandomBelowOrder() {
    Scalar k{};
    for (int w = 0; w < kWords; ++w) k.w[w] = static_cast<uint32_t>(vytest::NextRandom());
    k.w[kWords - 1] &= L::kTopScalarMask;
    return k;
  }

  // k P by the generic double-and-add.
  Affine Times(const Affine& p, const Scalar& k) {
    Affine r;
    params_.GetCurve()->MultiplyPublic(p, k, r);
    return r;
  }

  // The point of y (a small value) and sign 0.
  Affine OfY(uint32_t y, bool minus) {
    Scalar v{};
    v.w[0] = y;
    if (minus) params_.GetField()->NegateInPlace(v);
    uint8_t bytes[57] = {};
    std::memcpy(bytes, v.w, kCoordinateBytes);
    Affine r;
    EXPECT_EQ(params_.GetCurve()->Decode(bytes, r), 0);
    return r;
  }

  Params params_{L::kIndex, 0, 0};
};

using Curves = ::testing::Types<std::integral_constant<int, 255>, std::integral_constant<int, 448>>;
TYPED_TEST_SUITE(EdwardsLimbs, Curves);

TYPED_TEST(EdwardsLimbs, BaseTableMultiplesEqualTheGenericOnes) {
  using Scalar = typename TestFixture::Scalar;
  constexpr int kWords = TestFixture::kWords;
  const auto& b = *this->params_.GetBasePoint();
  ASSERT_TRUE(TestFixture::L::IsBasePoint(b.x.w, b.y.w));
  std::vector<Scalar> scalars(4);  // 0, 1, L - 1, every digit 8 (a carry through all rows)
  scalars[1].w[0] = 1;
  scalars[2] = *this->params_.GetOrder();
  scalars[2].w[0] -= 1;
  for (int w = 0; w < kWords; ++w) scalars[3].w[w] = 0x88888888u;
  scalars[3].w[kWords - 1] &= TestFixture::L::kTopScalarMask;
  for (int i = 0; i < 10; ++i) scalars.push_back(this->RandomBelowOrder());
  for (size_t i = 0; i < scalars.size(); ++i) {
    Scalar x{}, y{};
    TestFixture::L::MultiplyBase(scalars[i].w, x.w, y.w);
    const auto expected = this->Times(b, scalars[i]);
    EXPECT_EQ(std::memcmp(x.w, expected.x.w, TestFixture::kCoordinateBytes), 0) << i;
    EXPECT_EQ(std::memcmp(y.w, expected.y.w, TestFixture::kCoordinateBytes), 0) << i;
  }
}

// R = [s]B - [k]A from the generic arithmetic must pass, and R moved by a
// point of small order, or s + 1, must fail, for A of prime, small and
// mixed order.
TYPED_TEST(EdwardsLimbs, JointMultiplicationMatchesTheGenericEquation) {
  using Scalar = typename TestFixture::Scalar;
  using Affine = typename TestFixture::Affine;
  const auto& curve = *this->params_.GetCurve();
  const auto& b = *this->params_.GetBasePoint();
  // Order 4: (sqrt(-1), 0) on edwards25519, (1, 0) on edwards448.
  const Affine order4 = this->OfY(0, false);
  const Affine order2 = this->OfY(1, true);  // (0, -1)
  for (int i = 0; i < 8; ++i) {
    Affine a = this->Times(b, this->RandomBelowOrder());
    if (i == 1) a = order4;
    if (i == 2) a = order2;
    if (i >= 3) curve.AddAffine(a, order4, a);  // mixed order
    const Scalar s = this->RandomBelowOrder(), k = this->RandomBelowOrder();
    Affine kA = this->Times(a, k), r;
    curve.NegateAffine(kA);
    curve.AddAffine(this->Times(b, s), kA, r);
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_TRUE(TestFixture::L::CheckSignature(s.w, k.w, a.x.w, a.y.w, r.x.w, r.y.w));
    Affine moved;
    curve.AddAffine(r, order4, moved);
    EXPECT_FALSE(TestFixture::L::CheckSignature(s.w, k.w, a.x.w, a.y.w, moved.x.w, moved.y.w));
    Scalar s1 = s;
    s1.w[0] += 1;
    EXPECT_FALSE(TestFixture::L::CheckSignature(s1.w, k.w, a.x.w, a.y.w, r.x.w, r.y.w));
  }
}

// Decoding against x^2 = (y^2 - 1) / (d y^2 - a) in the generic field.
TYPED_TEST(EdwardsLimbs, DecodingMatchesTheGenericField) {
  using Scalar = typename TestFixture::Scalar;
  constexpr int N = TestFixture::N, kWords = TestFixture::kWords;
  constexpr uint32_t kEncoded = TestFixture::L::kEncoded;
  const auto& field = *this->params_.GetField();
  const Scalar& p = *field.GetModulus();
  // After the fixed cases below, each random y is a point's half the time:
  // 80 of them make "more than ten points" certain but once in 10^15 runs
  // (40 of them missed it about once in 180000).
  int points = 0;
  for (int i = 0; i < 92; ++i) {
    Scalar y{};
    for (int w = 0; w < kWords; ++w) y.w[w] = static_cast<uint32_t>(vytest::NextRandom());
    if (N == 255) y.w[7] &= 0x7FFFFFFFu;
    const uint32_t sign = i % 2;
    uint8_t extra = 0;  // edwards448: bits 0..6 of the last byte
    if (i / 2 == 0) y = Scalar{};
    if (i / 2 == 1) y = Scalar{}, y.w[0] = 1;  // the neutral point, and x = 0 with the sign set
    if (i / 2 == 2) y = p, y.w[0] -= 1;        // y = -1: x = 0
    if (i / 2 == 3) y = p;                     // y = p: refused
    if (i / 2 == 4) y = p, y.w[0] += 5;        // above p
    if (i / 2 == 5 && N == 448) extra = 1;     // a stray bit beside the sign
    uint8_t bytes[57] = {};
    std::memcpy(bytes, y.w, 4 * kWords);
    bytes[kEncoded - 1] |= static_cast<uint8_t>((sign << 7) | extra);
    Scalar x{}, yOut{};
    const bool ours = TestFixture::L::Decode(bytes, x.w, yOut.w);
    bool expected = Scalar::Compare(y.w, p.w) < 0 && extra == 0;
    Scalar root{};
    if (expected) {
      Scalar y2, num, den;
      field.Sqr(y, y2);
      field.SubWord(y2, 1, num);
      field.Mul(y2, *this->params_.GetD(), den);
      if (N == 255) field.AddWord(den, 1, den);
      if (N == 448) field.SubWord(den, 1, den);
      field.Inverse(den, den);
      field.Mul(num, den, num);
      expected = field.Sqrt(num, root);
      const bool zero = Scalar::Words::IsZero(root.w);
      if (zero && sign != 0) expected = false;
      if (!zero && (root.w[0] & 1u) != sign) field.NegateInPlace(root);
    }
    ASSERT_EQ(ours, expected) << i;
    if (!ours) continue;
    ++points;
    EXPECT_EQ(std::memcmp(x.w, root.w, 4 * kWords), 0) << i;
    EXPECT_EQ(std::memcmp(yOut.w, y.w, 4 * kWords), 0) << i;
  }
  EXPECT_GT(points, 10);
}

}  // namespace
}  // namespace cryptolib::test
