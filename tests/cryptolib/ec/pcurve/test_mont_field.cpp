// The Montgomery fields of the named prime curves against OpenSSL's BN on
// random operands and the edge values 0, 1, 2, p - 1, p - 2 and values whose
// limbs are all ones (every carry of the product taken), for the portable
// product and the MULX/ADX one (skipped where the processor lacks it).
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/mont_field.h"

namespace cryptolib::pcurve::field_test {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
Bn NewBn() { return Bn(BN_new(), BN_free); }

template <class Params>
class MontFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TMontField<Params>::kMulxAdx && !(CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx)))
      GTEST_SKIP() << "no MULX/ADX on this processor, or the portable code is forced";
  }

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
    // 2^(64j) - 1 below p: runs of all-ones limbs.
    for (int limbs = 1; limbs <= Params::kLimbs; ++limbs) {
      Bn ones = NewBn();
      BN_set_bit(ones.get(), 64 * limbs);
      BN_sub_word(ones.get(), 1);
      if (BN_cmp(ones.get(), p.get()) < 0) values.push_back(std::move(ones));
    }
    for (int i = 0; i < 6; ++i) {
      values.push_back(NewBn());
      BN_rand_range(values.back().get(), p.get());
    }
    return values;
  }
};

using AllCurves = ::testing::Types<P256Params, P384Params, P521Params, BrainpoolP256r1Params, BrainpoolP256t1Params, BrainpoolP384r1Params,
                                   Secp256k1Params
#if defined(__x86_64__)
                                   ,
                                   TWithMulxAdx<P256Params>, TWithMulxAdx<BrainpoolP256r1Params>,
                                   TWithMulxAdx<Secp256k1Params>
#endif
                                   >;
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

#if defined(__x86_64__)
// The MULX/ADX product equals the portable one limb for limb, on random
// residues and on the Montgomery forms whose limbs are all ones or zero.
template <class Params>
class MulxAdxProductTest : public ::testing::Test {};
using FourLimbCurves = ::testing::Types<P256Params, BrainpoolP256r1Params, Secp256k1Params>;
TYPED_TEST_SUITE(MulxAdxProductTest, FourLimbCurves);

TYPED_TEST(MulxAdxProductTest, EqualsPortable) {
  if (!(CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx)))
    GTEST_SKIP() << "no MULX/ADX on this processor, or the portable code is forced";
  using Portable = TMontField<TypeParam>;
  using Fast = TMontField<TWithMulxAdx<TypeParam>>;
  std::vector<typename Portable::Element> values;
  typename Portable::Element e{};
  values.push_back(e);  // 0
  for (int i = 0; i < 4; ++i) e.v[i] = Portable::kP[i] - (i == 0 ? 1 : 0);
  values.push_back(e);  // p - 1
  for (int top = 0; top < 4; ++top) {
    typename Portable::Element ones{};
    for (int i = 0; i <= top; ++i) ones.v[i] = ~Limb(0);
    Limb d[4];
    if (SubLimbs<4>(ones.v, Portable::kP.data(), d) != 0) values.push_back(ones);  // below p only
  }
  for (int i = 0; i < 40; ++i) {
    uint32_t w[8];
    ASSERT_EQ(RAND_bytes(reinterpret_cast<uint8_t*>(w), sizeof w), 1);
    w[7] &= 0x7fffffffu;  // below p for these primes' top bit
    Portable::FromWords(w, e);
    values.push_back(e);
  }
  for (const auto& a : values) {
    for (const auto& b : values) {
      typename Portable::Element expected;
      typename Fast::Element got;
      Portable::Mul(a, b, expected);
      Fast::Mul(reinterpret_cast<const typename Fast::Element&>(a), reinterpret_cast<const typename Fast::Element&>(b),
                got);
      for (int i = 0; i < 4; ++i) ASSERT_EQ(got.v[i], expected.v[i]) << "limb " << i;
    }
  }
}
#endif

}  // namespace
}  // namespace cryptolib::pcurve::field_test
