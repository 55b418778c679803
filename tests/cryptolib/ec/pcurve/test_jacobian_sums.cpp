// The masked point sums of the named prime curves against OpenSSL's
// EC_POINT_add: the mixed sums one lane at a time and two lanes side by
// side, and the general sum, with their operands in Jacobian form of a
// random Z, on random points and on the cases the formulas leave to the
// masks: either operand at infinity, opposite operands (the sum at
// infinity) and, where the sum takes it, equal ones (the double).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <string>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/jacobian.h"

namespace cryptolib::pcurve::sums_test {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Point = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;
using Words = std::vector<uint32_t>;

Bn NewBn() { return Bn(BN_new(), BN_free); }

template <class P, int kNid>
struct SumCase {
  using Params = P;
  static constexpr int kCurve = kNid;
};

template <class Case>
class JacobianSumsTest : public ::testing::Test {
 public:
  using Params = typename Case::Params;
  using Arith = TCurveArith<Params>;
  using F = typename Arith::F;
  using Fe = typename Arith::Fe;
  using Jacobian = typename Arith::Jacobian;
  using Affine = typename Arith::Affine;
  static constexpr int kWords = 2 * Params::kLimbs;

  void SetUp() override {
    if constexpr (requires { F::kMulxAdx; }) {
      if (F::kMulxAdx && !(CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx)))
        GTEST_SKIP() << "no MULX/ADX on this processor, or the portable code is forced";
    }
    group_.reset(EC_GROUP_new_by_curve_name(Case::kCurve));
    ASSERT_NE(group_, nullptr);
  }

  Point NewPoint() const { return Point(EC_POINT_new(group_.get()), EC_POINT_free); }

  Point RandomPoint() const {
    Bn k = NewBn();
    BN_rand_range(k.get(), EC_GROUP_get0_order(group_.get()));
    Point p = NewPoint();
    EXPECT_EQ(EC_POINT_mul(group_.get(), p.get(), k.get(), nullptr, nullptr, nullptr), 1);
    return p;
  }
  Point Negated(const EC_POINT* p) const {
    Point r(EC_POINT_dup(p, group_.get()), EC_POINT_free);
    EXPECT_EQ(EC_POINT_invert(group_.get(), r.get(), nullptr), 1);
    return r;
  }
  Point Sum(const EC_POINT* a, const EC_POINT* b) const {
    Point r = NewPoint();
    EXPECT_EQ(EC_POINT_add(group_.get(), r.get(), a, b, nullptr), 1);
    return r;
  }

  // (x, y) of p, (0, 0) for the point at infinity, as words.
  Words Coordinates(const EC_POINT* p) const {
    Words w(2 * kWords);
    if (EC_POINT_is_at_infinity(group_.get(), p)) return w;
    Bn x = NewBn(), y = NewBn();
    EXPECT_EQ(EC_POINT_get_affine_coordinates(group_.get(), p, x.get(), y.get(), nullptr), 1);
    BN_bn2lebinpad(x.get(), reinterpret_cast<unsigned char*>(w.data()), 4 * kWords);
    BN_bn2lebinpad(y.get(), reinterpret_cast<unsigned char*>(w.data() + kWords), 4 * kWords);
    return w;
  }
  Affine ToAffine(const EC_POINT* p) const {
    const Words w = Coordinates(p);
    Affine a;
    F::FromWords(w.data(), a.x);
    F::FromWords(w.data() + kWords, a.y);
    return a;
  }
  // p in Jacobian form with a random Z = z (X = x z^2, Y = y z^3); the point
  // at infinity as (1, 1, 0).
  Jacobian ToJacobian(const EC_POINT* p) const {
    Jacobian j;
    if (EC_POINT_is_at_infinity(group_.get(), p)) {
      j.X = j.Y = F::One();
      j.Z = F::Zero();
      return j;
    }
    const Affine a = ToAffine(p);
    Bn z = NewBn();
    BIGNUM* prime = BN_new();
    EC_GROUP_get_curve(group_.get(), prime, nullptr, nullptr, nullptr);
    BN_rand_range(z.get(), prime);
    BN_add_word(z.get(), 1);
    Words zw(kWords);
    BN_bn2lebinpad(z.get(), reinterpret_cast<unsigned char*>(zw.data()), 4 * kWords);
    BN_free(prime);
    Fe zz, zzz;
    F::FromWords(zw.data(), j.Z);
    F::Sqr(j.Z, zz);
    F::Mul(zz, j.Z, zzz);
    F::Mul(a.x, zz, j.X);
    F::Mul(a.y, zzz, j.Y);
    return j;
  }
  static Words Words2(const Jacobian& p) {
    Affine a;
    Arith::ToAffine(p, a);
    Words w(2 * kWords);
    F::ToWords(a.x, w.data());
    F::ToWords(a.y, w.data() + kWords);
    return w;
  }
  const EC_POINT* Infinity() {
    if (infinity_ == nullptr) {
      infinity_ = NewPoint();
      EC_POINT_set_to_infinity(group_.get(), infinity_.get());
    }
    return infinity_.get();
  }

  // The pairs (p, q) of one case each: random, p at infinity, q at
  // infinity, both, opposite, and (with equal) p = q.
  struct Pair {
    const char* name;
    Point p, q;
  };
  std::vector<Pair> Pairs(bool equal) {
    std::vector<Pair> pairs;
    for (int i = 0; i < 4; ++i) pairs.push_back({"random", RandomPoint(), RandomPoint()});
    pairs.push_back({"p at infinity", Point(EC_POINT_dup(Infinity(), group_.get()), EC_POINT_free), RandomPoint()});
    pairs.push_back({"q at infinity", RandomPoint(), Point(EC_POINT_dup(Infinity(), group_.get()), EC_POINT_free)});
    pairs.push_back({"both at infinity", Point(EC_POINT_dup(Infinity(), group_.get()), EC_POINT_free),
                     Point(EC_POINT_dup(Infinity(), group_.get()), EC_POINT_free)});
    Point p = RandomPoint();
    Point minus = Negated(p.get());
    pairs.push_back({"opposite", std::move(p), std::move(minus)});
    if (equal) {
      Point same = RandomPoint();
      Point copy(EC_POINT_dup(same.get(), group_.get()), EC_POINT_free);
      pairs.push_back({"equal", std::move(same), std::move(copy)});
    }
    return pairs;
  }
  bool AtInfinity(const EC_POINT* p) const { return EC_POINT_is_at_infinity(group_.get(), p) == 1; }

  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group_{nullptr, EC_GROUP_free};
  Point infinity_{nullptr, EC_POINT_free};
};

using Cases = ::testing::Types<SumCase<P256Params, NID_X9_62_prime256v1>,
#if defined(__x86_64__)
                               SumCase<TWithMulxAdx<P256Params>, NID_X9_62_prime256v1>,
                               SumCase<TWithMulxAdx<Secp256k1Params>, NID_secp256k1>,
#endif
                               SumCase<P384Params, NID_secp384r1>, SumCase<P521Params, NID_secp521r1>,
                               SumCase<BrainpoolP256r1Params, NID_brainpoolP256r1>>;
TYPED_TEST_SUITE(JacobianSumsTest, Cases);

// p + q by the mixed sum that takes the double, and by the general one.
TYPED_TEST(JacobianSumsTest, MaskedSumsTakeEveryCase) {
  using Arith = typename TestFixture::Arith;
  for (const auto& pair : this->Pairs(true)) {
    SCOPED_TRACE(pair.name);
    const auto expected = this->Coordinates(this->Sum(pair.p.get(), pair.q.get()).get());
    typename TestFixture::Jacobian p = this->ToJacobian(pair.p.get()), q = this->ToJacobian(pair.q.get()), r;
    Arith::AddMasked(p, q, r);
    EXPECT_EQ(TestFixture::Words2(r), expected) << "general sum";
    // In place of either operand, as the secret windows call it.
    typename TestFixture::Jacobian intoP = p, intoQ = q;
    Arith::AddMasked(intoP, q, intoP);
    EXPECT_EQ(TestFixture::Words2(intoP), expected) << "general sum in place of p";
    Arith::AddMasked(p, intoQ, intoQ);
    EXPECT_EQ(TestFixture::Words2(intoQ), expected) << "general sum in place of q";
    const Limb qInf = this->AtInfinity(pair.q.get()) ? ~Limb(0) : 0;
    Arith::AddMixedMasked(p, this->ToAffine(pair.q.get()), qInf, r);
    EXPECT_EQ(TestFixture::Words2(r), expected) << "mixed sum";
    // In place, as the window sums call it.
    Arith::AddMixedMasked(p, this->ToAffine(pair.q.get()), qInf, p);
    EXPECT_EQ(TestFixture::Words2(p), expected) << "mixed sum in place";
  }
}

// 2p, out of place and in place, against EC_POINT_dbl: random points with
// a random Z, and the point at infinity.
TYPED_TEST(JacobianSumsTest, DoublingMatchesOpenSsl) {
  using Arith = typename TestFixture::Arith;
  for (const auto& pair : this->Pairs(false)) {
    SCOPED_TRACE(pair.name);
    Point twice = this->NewPoint();
    ASSERT_EQ(EC_POINT_dbl(this->group_.get(), twice.get(), pair.p.get(), nullptr), 1);
    const auto expected = this->Coordinates(twice.get());
    typename TestFixture::Jacobian p = this->ToJacobian(pair.p.get()), r;
    Arith::Double(p, r);
    EXPECT_EQ(TestFixture::Words2(r), expected) << "double";
    Arith::Double(p, p);
    EXPECT_EQ(TestFixture::Words2(p), expected) << "double in place";
  }
}

// Two lanes side by side, each with every case but the double (which the
// lanes' callers rule out), against the same sums one at a time.
TYPED_TEST(JacobianSumsTest, LanesSumAsOneLaneDoes) {
  using Arith = typename TestFixture::Arith;
  auto first = this->Pairs(false), second = this->Pairs(false);
  for (size_t i = 0; i < first.size(); ++i) {
    for (size_t j = 0; j < second.size(); ++j) {
      SCOPED_TRACE(std::string(first[i].name) + " beside " + second[j].name);
      typename TestFixture::Jacobian acc[2] = {this->ToJacobian(first[i].p.get()), this->ToJacobian(second[j].p.get())};
      const typename TestFixture::Affine q[2] = {this->ToAffine(first[i].q.get()), this->ToAffine(second[j].q.get())};
      const Limb qInf[2] = {this->AtInfinity(first[i].q.get()) ? ~Limb(0) : 0,
                            this->AtInfinity(second[j].q.get()) ? ~Limb(0) : 0};
      typename TestFixture::Jacobian single = acc[1];
      Arith::template AddMixedMaskedLanes<2>(acc, q, qInf);
      Arith::template AddMixedMasked<false>(single, q[1], qInf[1], single);
      EXPECT_EQ(TestFixture::Words2(acc[0]),
                this->Coordinates(this->Sum(first[i].p.get(), first[i].q.get()).get()));
      EXPECT_EQ(TestFixture::Words2(acc[1]),
                this->Coordinates(this->Sum(second[j].p.get(), second[j].q.get()).get()));
      EXPECT_EQ(TestFixture::Words2(acc[1]), TestFixture::Words2(single));
    }
  }
}

}  // namespace
}  // namespace cryptolib::pcurve::sums_test
