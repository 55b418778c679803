// edwards25519 on the 51-bit limb field against the generic prime-field
// curve: the base table's k B, the joint multiplication of verification on
// public keys of every order (small-order parts included), and point
// decoding with its rejections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cryptolib/rfc8032/ed25519_fast.h"
#include "cryptolib/rfc8032/eddsa_instances.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

using Params = VY_RFC8032_PARAMS_CLASS(255, 19);
using Affine = Params::Affine;
using Scalar = TBigNum<255>;

class Ed25519Limbs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(params_.IsUsable()); }

  Scalar RandomBelowOrder() {
    Scalar k{};
    for (int w = 0; w < 8; ++w) k.w[w] = static_cast<uint32_t>(vytest::NextRandom());
    k.w[7] &= 0x0FFFFFFFu;  // below 2^252 < L
    return k;
  }

  // k P by the generic double-and-add.
  Affine Times(const Affine& p, const Scalar& k) {
    Affine r;
    params_.GetCurve()->MultiplyPublic(p, k, r);
    return r;
  }

  Affine Decoded(const uint8_t bytes[32]) {
    Affine r;
    EXPECT_EQ(params_.GetCurve()->Decode(bytes, r), 0);
    return r;
  }

  Params params_{0, 0, 0};
};

TEST_F(Ed25519Limbs, BaseTableMultiplesEqualTheGenericOnes) {
  const Affine& b = *params_.GetBasePoint();
  ASSERT_TRUE(ed25519_fast::IsBasePoint(b.x.w, b.y.w));
  std::vector<Scalar> scalars;
  Scalar k{};
  scalars.push_back(k);  // 0
  k.w[0] = 1;
  scalars.push_back(k);
  Scalar lMinus1 = *params_.GetOrder();
  lMinus1.w[0] -= 1;
  scalars.push_back(lMinus1);
  Scalar eights{};  // every digit 8: a carry through all rows
  for (int w = 0; w < 8; ++w) eights.w[w] = 0x88888888u;
  eights.w[7] = 0x08888888u;
  scalars.push_back(eights);
  Scalar sevens{};
  for (int w = 0; w < 8; ++w) sevens.w[w] = 0x77777777u;
  scalars.push_back(sevens);  // just below 2^255
  for (int i = 0; i < 12; ++i) scalars.push_back(RandomBelowOrder());
  for (size_t i = 0; i < scalars.size(); ++i) {
    Scalar x{}, y{};
    ed25519_fast::MultiplyBase(scalars[i].w, x.w, y.w);
    const Affine expected = Times(b, scalars[i]);
    EXPECT_EQ(std::memcmp(x.w, expected.x.w, 32), 0) << i;
    EXPECT_EQ(std::memcmp(y.w, expected.y.w, 32), 0) << i;
  }
}

// R = [s]B - [k]A from the generic arithmetic must pass, and R moved by a
// point of small order, or s + 1, must fail, for A of prime, small and
// mixed order.
TEST_F(Ed25519Limbs, JointMultiplicationMatchesTheGenericEquation) {
  const auto& curve = *params_.GetCurve();
  const Affine& b = *params_.GetBasePoint();
  uint8_t zeroY[32] = {};
  const Affine order4 = Decoded(zeroY);  // (sqrt(-1), 0)
  uint8_t oneY[32] = {1};
  const Affine neutral = Decoded(oneY);
  for (int i = 0; i < 8; ++i) {
    Affine a = Times(b, RandomBelowOrder());
    if (i == 1) a = order4;
    if (i == 2) a = neutral;
    if (i >= 3) curve.AddAffine(a, order4, a);  // mixed order
    const Scalar s = RandomBelowOrder(), k = RandomBelowOrder();
    Affine kA = Times(a, k), r;
    curve.NegateAffine(kA);
    curve.AddAffine(Times(b, s), kA, r);
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_TRUE(ed25519_fast::CheckSignature(s.w, k.w, a.x.w, a.y.w, r.x.w, r.y.w));
    Affine moved;
    curve.AddAffine(r, order4, moved);
    EXPECT_FALSE(ed25519_fast::CheckSignature(s.w, k.w, a.x.w, a.y.w, moved.x.w, moved.y.w));
    Scalar s1 = s;
    s1.w[0] += 1;
    EXPECT_FALSE(ed25519_fast::CheckSignature(s1.w, k.w, a.x.w, a.y.w, r.x.w, r.y.w));
  }
}

// Decoding against x^2 = (y^2 - 1) / (d y^2 + 1) in the generic field.
TEST_F(Ed25519Limbs, DecodingMatchesTheGenericField) {
  const auto& field = *params_.GetField();
  const Scalar& p = *field.GetModulus();
  int points = 0;
  for (int i = 0; i < 48; ++i) {
    Scalar y{};
    for (int w = 0; w < 8; ++w) y.w[w] = static_cast<uint32_t>(vytest::NextRandom());
    y.w[7] &= 0x7FFFFFFFu;
    const uint32_t sign = i % 2;
    if (i / 2 == 0) std::memset(y.w, 0, 32);
    if (i / 2 == 1) y.w[0] = 1, std::memset(y.w + 1, 0, 28);  // the neutral point, and x = 0 with the sign set
    if (i / 2 == 2) y = p, y.w[0] -= 1;                       // y = -1: x = 0
    if (i / 2 == 3) y = p;                                    // y = p: refused
    if (i / 2 == 4) y = p, y.w[0] += 5;                       // above p
    uint8_t bytes[32];
    std::memcpy(bytes, y.w, 32);
    bytes[31] |= static_cast<uint8_t>(sign << 7);
    Scalar x{}, yOut{};
    const bool ours = ed25519_fast::Decode(bytes, x.w, yOut.w);
    bool expected = Scalar::Compare(y.w, p.w) < 0;
    Scalar root{};
    if (expected) {
      Scalar y2, num, den;
      field.Sqr(y, y2);
      field.SubWord(y2, 1, num);
      field.Mul(y2, *params_.GetD(), den);
      field.AddWord(den, 1, den);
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
    EXPECT_EQ(std::memcmp(x.w, root.w, 32), 0) << i;
    EXPECT_EQ(std::memcmp(yOut.w, y.w, 32), 0) << i;
  }
  EXPECT_GT(points, 10);
}

}  // namespace
}  // namespace cryptolib::test
