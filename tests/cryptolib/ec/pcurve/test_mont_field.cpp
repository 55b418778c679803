// The Montgomery fields of the named prime curves against OpenSSL's BN on
// random operands and the edge values 0, 1, 2, p - 1 and p - 2.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <vector>

#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/mont_field.h"

namespace cryptolib::pcurve::field_test {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
Bn NewBn() { return Bn(BN_new(), BN_free); }

template <class Params>
class MontFieldTest : public ::testing::Test {
 protected:
  using F = TMontField<Params>;
  using Fe = typename F::Element;
  static constexpr int kWords = 2 * Params::kLimbs;

  static Bn ToBn(const Fe& a) {
    uint32_t w[kWords];
    F::ToWords(a, w);
    Bn r = NewBn();
    BN_lebin2bn(reinterpret_cast<const uint8_t*>(w), sizeof w, r.get());  // little-endian host
    return r;
  }
  static Fe FromBn(const BIGNUM* v) {
    uint32_t w[kWords] = {};
    BN_bn2lebinpad(v, reinterpret_cast<uint8_t*>(w), sizeof w);
    Fe r;
    F::FromWords(w, r);
    return r;
  }
  static Bn Prime() {
    uint32_t w[kWords];
    LimbsToWords<Params::kLimbs>(Params::kP.data(), w);
    Bn r = NewBn();
    BN_lebin2bn(reinterpret_cast<const uint8_t*>(w), sizeof w, r.get());
    return r;
  }
  // The edge values and random residues.
  static std::vector<Bn> Operands() {
    std::vector<Bn> values;
    const Bn p = Prime();
    for (unsigned long small : {0ul, 1ul, 2ul}) {
      values.push_back(NewBn());
      BN_set_word(values.back().get(), small);
    }
    for (unsigned long below : {1ul, 2ul}) {
      values.push_back(NewBn());
      BN_copy(values.back().get(), p.get());
      BN_sub_word(values.back().get(), below);
    }
    for (int i = 0; i < 6; ++i) {
      values.push_back(NewBn());
      BN_rand_range(values.back().get(), p.get());
    }
    return values;
  }
};

using AllCurves = ::testing::Types<P256Params, P384Params, P521Params, BrainpoolP256r1Params, BrainpoolP256t1Params, BrainpoolP384r1Params,
                                   Secp256k1Params>;
TYPED_TEST_SUITE(MontFieldTest, AllCurves);

TYPED_TEST(MontFieldTest, ArithmeticMatchesBn) {
  using F = typename TestFixture::F;
  using Fe = typename TestFixture::Fe;
  const Bn p = TestFixture::Prime();
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  const auto values = TestFixture::Operands();
  Bn expected = NewBn();
  for (const Bn& a : values) {
    const Fe fa = TestFixture::FromBn(a.get());
    EXPECT_EQ(BN_cmp(TestFixture::ToBn(fa).get(), a.get()), 0);
    for (const Bn& b : values) {
      const Fe fb = TestFixture::FromBn(b.get());
      Fe r;
      F::Mul(fa, fb, r);
      BN_mod_mul(expected.get(), a.get(), b.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(TestFixture::ToBn(r).get(), expected.get()), 0);
      F::Add(fa, fb, r);
      BN_mod_add(expected.get(), a.get(), b.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(TestFixture::ToBn(r).get(), expected.get()), 0);
      F::Sub(fa, fb, r);
      BN_mod_sub(expected.get(), a.get(), b.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(TestFixture::ToBn(r).get(), expected.get()), 0);
    }
    Fe inverse;
    F::Inverse(fa, inverse);
    if (BN_is_zero(a.get())) {
      EXPECT_TRUE(F::IsZero(inverse));
    } else {
      BN_mod_inverse(expected.get(), a.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(TestFixture::ToBn(inverse).get(), expected.get()), 0);
    }
  }
}

}  // namespace
}  // namespace cryptolib::pcurve::field_test
