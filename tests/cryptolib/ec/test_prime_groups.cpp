// The group classes over 256-bit prime-field points (TBigNum coordinates),
// on a stand-in curve equation whose point arithmetic is OpenSSL's P-256.
// 256 is a multiple of 32: the serial comb has 9 columns, the parallel one 8,
// and the top comb position 2^255 is reached.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>

#include "cryptolib/ec/group_instances.h"
#include "tests/cryptolib/ec/no_builtin_table.h"
#include "tests/support/test_rng.h"

namespace cryptolib::ec::test {
namespace {

constexpr int N = 256;
using Num = TBigNum<N>;
using Affine = TAffineECPoint<N, Num>;
using Projective = TPrjECPoint<N, Num>;
using Curve = IEllipticCurveEquation<N, Num>;

// Projective points hold affine coordinates with Z = 1, or Z = 0 for O.
class OpenSslP256 final : public Curve {
 public:
  // The object owns the group until its destructor frees it. A copy would free it a second time,
  // so the test shares one instance through a shared_ptr.
  OpenSslP256() : group_(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)) {}
  ~OpenSslP256() override { EC_GROUP_free(group_); }

  const EC_GROUP* Group() const { return group_; }

  // Returns a new point that the caller must free. Infinity is set apart because its affine form
  // (0, 0) does not satisfy the P-256 equation and can't be passed as coordinates.
  EC_POINT* FromAffine(const Affine& p) const {
    EC_POINT* r = EC_POINT_new(group_);
    if (p.IsInfinity()) {
      EC_POINT_set_to_infinity(group_, r);
      return r;
    }
    // The word array is read as little-endian bytes, which matches the values of the words only on
    // a little-endian host.
    BIGNUM* x = BN_lebin2bn(reinterpret_cast<const unsigned char*>(p.x.w), 4 * Num::kWords, nullptr);
    BIGNUM* y = BN_lebin2bn(reinterpret_cast<const unsigned char*>(p.y.w), 4 * Num::kWords, nullptr);
    EC_POINT_set_affine_coordinates(group_, r, x, y, nullptr);
    BN_free(x);
    BN_free(y);
    return r;
  }
  void ToAffinePoint(const EC_POINT* p, Affine& r) const {
    // Set first, so that the early return below leaves r as infinity; otherwise both coordinates
    // are overwritten, padded with zeros to the full array.
    r.SetInfinity();
    if (EC_POINT_is_at_infinity(group_, p)) return;
    BIGNUM *x = BN_new(), *y = BN_new();
    EC_POINT_get_affine_coordinates(group_, p, x, y, nullptr);
    BN_bn2lebinpad(x, reinterpret_cast<unsigned char*>(r.x.w), 4 * Num::kWords);
    BN_bn2lebinpad(y, reinterpret_cast<unsigned char*>(r.y.w), 4 * Num::kWords);
    BN_free(x);
    BN_free(y);
  }
  // Z can be dropped without a division because it is 1 for every finite point here. A new Affine
  // is already infinity.
  static Affine Normal(const Projective& p) {
    Affine r;
    if (p.IsInfinity()) return r;
    r.x = p.X;
    r.y = p.Y;
    return r;
  }
  // Infinity needs its own branch: Projective(a) would give it Z = 1 and make it a finite point (0
  // : 0 : 1).
  static void Store(const Affine& a, Projective& r) {
    if (a.IsInfinity()) {
      r.SetInfinity();
    } else {
      r = Projective(a);
    }
  }
  // OpenSSL's addition also covers equal points, opposite points and infinity, so doubling can go
  // through here too. Both inputs are converted before r is written, so r may be the same object
  // as p or q.
  void Sum(const Affine& p, const Affine& q, Affine& r) const {
    EC_POINT *a = FromAffine(p), *b = FromAffine(q);
    EC_POINT_add(group_, a, a, b, nullptr);
    ToAffinePoint(a, r);
    EC_POINT_free(a);
    EC_POINT_free(b);
  }

  // There are no field objects behind this curve; code that runs on it has to work through the
  // point operations alone.
  const CoordinateField* GetField() const override { return nullptr; }
  const OrderField* GetOrderField() const override { return nullptr; }
  void ToAffine(const Projective& p, Affine& r) const override {
    if (p.IsInfinity()) {
      r.SetInfinity();
      return;
    }
    r.x = p.X;
    r.y = p.Y;
  }
  // The sum goes through the local s, so r may be p or q, as in a running sum.
  void Add(const Projective& p, const Projective& q, Projective& r) const override {
    Affine s;
    Sum(Normal(p), Normal(q), s);
    Store(s, r);
  }
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override { Sum(p, q, r); }
  void SubtractAffine(const Affine&, const Affine&, Affine&) const override {}
  void Double(const Projective& p, Projective& r) const override { Add(p, p, r); }
  void DoubleAffine(const Affine& p, Affine& r) const override { Sum(p, p, r); }
  void AddMixed(const Projective& p, const Affine& q, Projective& r) const override {
    Affine s;
    Sum(Normal(p), q, s);
    Store(s, r);
  }
  // Finite points already have Z = 1, so the normalized case needs no formula of its own.
  void AddNormalized(const Projective& p, const Projective& q, Projective& r) const override { Add(p, q, r); }
  void Negate(Projective&) const override {}
  void NegateAffine(Affine&) const override {}
  int32_t Compress(const Affine&, Num&, uint8_t) const override { return 0; }
  int32_t Decompress(const Num&, Affine&, int32_t) const override { return kPointRejected; }
  int32_t RandomPoint(IRNG& rng, Affine& r) const override {
    Num k{};
    // 31 bytes give k < 2^248, which is below the 256-bit order, so no reduction is needed.
    const int32_t status = rng.GenerateRandom(k.w, 31);
    if (status != kOk) return status;
    Multiply(Generator(), k, r);
    return kOk;
  }
  int32_t CheckOnCurveAffine(const Affine& p) const override {
    EC_POINT* q = FromAffine(p);
    const int on = EC_POINT_is_on_curve(group_, q, nullptr);
    EC_POINT_free(q);
    // OpenSSL returns 0 for a point off the curve and -1 for an error; both count as a rejection.
    return on == 1 ? kOk : kPointRejected;
  }
  int32_t CheckOnCurve(const Projective& p) const override { return CheckOnCurveAffine(Normal(p)); }
  // x is copied as it is, not reduced modulo the order.
  void ScalarFromX(const Affine& p, Num& r) const override { r = p.x; }
  void MultiplyWord(const Affine& p, uint32_t k, Affine& r) const override {
    Num s{};
    s.w[0] = k;
    Multiply(p, s, r);
  }
  void Multiply(const Affine& p, const Num& k, Affine& r) const override {
    EC_POINT *a = FromAffine(p), *out = EC_POINT_new(group_);
    BIGNUM* bk = BN_lebin2bn(reinterpret_cast<const unsigned char*>(k.w), 4 * Num::kWords, nullptr);
    // The null argument is the scalar for the generator, so the result is k * P alone. k may be
    // the order or above it; k = n gives infinity.
    EC_POINT_mul(group_, out, nullptr, a, bk, nullptr);
    ToAffinePoint(out, r);
    BN_free(bk);
    EC_POINT_free(a);
    EC_POINT_free(out);
  }

  Affine Generator() const {
    Affine g;
    // The generator, like the order below, is borrowed from the group and must not be freed here.
    ToAffinePoint(EC_GROUP_get0_generator(group_), g);
    return g;
  }
  Num Order() const {
    Num n{};
    BN_bn2lebinpad(EC_GROUP_get0_order(group_), reinterpret_cast<unsigned char*>(n.w), 4 * Num::kWords);
    return n;
  }

 private:
  EC_GROUP* group_;
};

TEST(PrimeGroupTest, CombsOfBothShapesGiveKTimesG) {
  auto curve = std::make_shared<OpenSslP256>();
  const Affine g = curve->Generator();
  const Num n = curve->Order();
  using Pre = TAdditiveGroupPre<N, Affine, Projective, Curve, NoBuiltInTable>;
  using PreMx = TAdditiveGroupPreMx<N, Affine, Projective, Curve>;
  // A comb of e columns reaches bit 32e - 1: with 8 columns that is bit 255, just enough for
  // 256-bit scalars, with 9 it is bit 287.
  static_assert(Pre::kColumns == 9 && PreMx::kColumns == 8, "the two comb shapes differ at 256 bits");
  // The null record offers no ready table, and the cofactor is 1.
  std::unique_ptr<Pre> pre(new Pre(g, n, curve, 1, nullptr));
  std::unique_ptr<PreMx> preMx(new PreMx(g, n, curve, 1));
  TAdditiveGroup<N, Affine, Projective, Curve> plain(g, n, curve, 1);

  Num top{};  // 2^255, the highest position of the parallel comb
  // Bit 31 of word 7 is bit 7 * 32 + 31 = 255.
  top.w[7] = 0x80000000u;
  Num one{}, random{};
  one.w[0] = 1;
  cryptolib::test::SeededRng rng;
  // All 32 bytes are random, so the scalar may exceed n; the combs must still agree with OpenSSL.
  ASSERT_EQ(kOk, rng.GenerateRandom(random.w, 32));
  // The scalar n must give infinity, which the combs have to return as zero coordinates to compare
  // equal.
  for (const Num& k : {one, top, random, n}) {
    Affine expected, a, b;
    curve->Multiply(g, k, expected);
    pre->MultiplyBase(k, a);
    preMx->MultiplyBase(k, b);
    EXPECT_TRUE(expected.IsEqual(a));
    EXPECT_TRUE(expected.IsEqual(b));
  }
  // k*P + l*Q with h = 1 and a random point of the group.
  Affine p;
  ASSERT_EQ(kOk, plain.RandomPoint(rng, n, p));
  // With cofactor 1 every point except infinity has order n.
  EXPECT_TRUE(plain.HasOrder(p));
  Num k{}, l{};
  // Scalars of unequal length: k has 20 bits, while l = 77 * 2^96 has 103 bits and zero low words.
  k.w[0] = 1000003;
  l.w[3] = 77;
  Affine r, kp, lq, expected;
  plain.MultiplyAdd(k, p, l, g, r);
  // The expected sum is built from two separate OpenSSL products, so it doesn't depend on how
  // MultiplyAdd combines the two scalars.
  curve->Multiply(p, k, kp);
  curve->Multiply(g, l, lq);
  curve->AddAffine(kp, lq, expected);
  EXPECT_TRUE(expected.IsEqual(r));
}

}  // namespace
}  // namespace cryptolib::ec::test
