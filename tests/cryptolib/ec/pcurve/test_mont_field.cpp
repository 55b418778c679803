// The fields of the named prime curves (the Montgomery ones, with the
// portable product and the MULX/ADX one where the processor has it, and
// P-521's saturated and unsaturated Mersenne fields) against OpenSSL's BN on
// random operands and the edge values 0, 1, 2, p - 1, p - 2, 2^(64k) - 1,
// 2^(64k), 2^(58k) - 1 and 2^(58k) (every carry of a limb chain), and
// P-521's fields against each other, and the unsaturated one on the
// uncarried operands its doubling passes.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/mersenne521_field.h"
#include "cryptolib/ec/pcurve/mont_field.h"
#include "cryptolib/ec/pcurve/unsaturated521_field.h"
#include "tests/support/bn_hex.h"

namespace cryptolib::pcurve::field_test {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
Bn NewBn() { return Bn(BN_new(), BN_free); }

template <class P, class Field>
struct FieldCase {
  using Params = P;
  using F = Field;
};
template <class Params>
using Mont = FieldCase<Params, TMontField<Params>>;

// P-256's group order as a field's modulus, the field its signatures invert
// nonces in: a 4-limb modulus with no special form.
struct P256OrderParams {
  static constexpr int kLimbs = 4;
  static constexpr LimbArray<4> kP = P256Params::kN;
};

template <class Case>
class MontFieldTest : public ::testing::Test {
 public:
  using Params = typename Case::Params;
  using F = typename Case::F;

  void SetUp() override {
    if constexpr (requires { F::kMulxAdx; }) {
      if (F::kMulxAdx && !(CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx)))
        GTEST_SKIP() << "no MULX/ADX on this processor, or the portable code is forced";
    }
  }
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
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    for (int k = 1; k < Params::kLimbs; ++k) {
      values.push_back(NewBn());
      BN_set_bit(values.back().get(), 64 * k);
      values.push_back(NewBn());
      BN_copy(values.back().get(), values[values.size() - 2].get());
      BN_sub_word(values.back().get(), 1);
      BN_nnmod(values[values.size() - 2].get(), values[values.size() - 2].get(), p.get(), ctx.get());
      BN_nnmod(values.back().get(), values.back().get(), p.get(), ctx.get());
    }
    // 2^(58k) and 2^(58k) - 1: the limb borders of P-521's unsaturated field.
    for (int k = 1; 58 * k < BN_num_bits(p.get()); ++k) {
      values.push_back(NewBn());
      BN_set_bit(values.back().get(), 58 * k);
      values.push_back(NewBn());
      BN_copy(values.back().get(), values[values.size() - 2].get());
      BN_sub_word(values.back().get(), 1);
      BN_nnmod(values[values.size() - 2].get(), values[values.size() - 2].get(), p.get(), ctx.get());
    }
    for (int i = 0; i < 6; ++i) {
      values.push_back(NewBn());
      BN_rand_range(values.back().get(), p.get());
    }
    return values;
  }
};

using AllCurves = ::testing::Types<Mont<P256Params>, Mont<P384Params>, Mont<P521Params>, Mont<BrainpoolP256r1Params>,
                                   Mont<BrainpoolP256t1Params>, Mont<BrainpoolP384r1Params>, Mont<Secp256k1Params>,
                                   FieldCase<P521Params, Mersenne521Field>, FieldCase<P521Params, Unsaturated521Field>
#if defined(__x86_64__)
                                   ,
                                   Mont<TWithMulxAdx<P256Params>>, Mont<TWithMulxAdx<BrainpoolP256r1Params>>,
                                   Mont<TWithMulxAdx<Secp256k1Params>>, Mont<P256OrderParams>,
                                   Mont<TWithMulxAdx<P256OrderParams>>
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
    for (size_t j = 0; j < values.size(); ++j) {
      const Bn& b = values[j];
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
      if constexpr (requires(const Fe& x, Fe& y) { F::MulSub(x, x, x, y); }) {
        // a b - c for every c in turn against the pairs (the edge values
        // meet each other's products), and x = a - 2b, t = b - x.
        for (size_t k = j; k < values.size(); k += 7) {
          const Bn& c = values[k];
          F::MulSub(fa, fb, TestFixture::FromBn(c.get()), r);
          BN_mod_mul(expected.get(), a.get(), b.get(), p.get(), ctx.get());
          BN_mod_sub(expected.get(), expected.get(), c.get(), p.get(), ctx.get());
          EXPECT_EQ(BN_cmp(TestFixture::ToBn(r).get(), expected.get()), 0) << "a b - c";
        }
        Fe x, t;
        F::SubTwice(fa, fb, x, t);
        BN_mod_lshift1(expected.get(), b.get(), p.get(), ctx.get());
        BN_mod_sub(expected.get(), a.get(), expected.get(), p.get(), ctx.get());
        EXPECT_EQ(BN_cmp(TestFixture::ToBn(x).get(), expected.get()), 0) << "a - 2b";
        BN_mod_sub(expected.get(), b.get(), expected.get(), p.get(), ctx.get());
        EXPECT_EQ(BN_cmp(TestFixture::ToBn(t).get(), expected.get()), 0) << "b - (a - 2b)";
      }
    }
    Fe square;
    F::Sqr(fa, square);
    BN_mod_sqr(expected.get(), a.get(), p.get(), ctx.get());
    EXPECT_EQ(BN_cmp(TestFixture::ToBn(square).get(), expected.get()), 0);
    if constexpr (requires(const Fe& x, Fe& h) { F::Halve(x, h); }) {
      // a/2 is a (p + 1)/2 mod p.
      Fe half;
      F::Halve(fa, half);
      Bn halfOfOne = NewBn();
      BN_add(halfOfOne.get(), p.get(), BN_value_one());
      BN_rshift1(halfOfOne.get(), halfOfOne.get());
      BN_mod_mul(expected.get(), a.get(), halfOfOne.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(TestFixture::ToBn(half).get(), expected.get()), 0);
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

// The inversion the fields take (division steps) equals the power a^(p-2):
// on the edge values and 200 random residues, and in place; limb for limb
// where the limbs are the residue's own, as the residue's words where they
// are only carried (P-521's unsaturated field).
TYPED_TEST(MontFieldTest, InverseEqualsPower) {
  using F = typename TestFixture::F;
  using Fe = typename TestFixture::Fe;
  if constexpr (requires(const Fe& x, Fe& y) { F::InverseByPower(x, y); }) {
    std::vector<Bn> values = TestFixture::Operands();
    const Bn p = TestFixture::Prime();
    for (int i = 0; i < 200; ++i) {
      values.push_back(NewBn());
      BN_rand_range(values.back().get(), p.get());
    }
    for (const Bn& v : values) {
      const Fe a = TestFixture::FromBn(v.get());
      Fe inverse, power, inPlace = a;
      F::Inverse(a, inverse);
      F::InverseByPower(a, power);
      F::Inverse(inPlace, inPlace);
      ASSERT_EQ(BN_cmp(TestFixture::ToBn(inverse).get(), TestFixture::ToBn(power).get()), 0);
      ASSERT_EQ(BN_cmp(TestFixture::ToBn(inPlace).get(), TestFixture::ToBn(power).get()), 0) << "in place";
      if constexpr (!std::is_same_v<F, Unsaturated521Field>) {
        for (int i = 0; i < TypeParam::Params::kLimbs; ++i) {
          ASSERT_EQ(inverse.v[i], power.v[i]) << "limb " << i;
          ASSERT_EQ(inPlace.v[i], power.v[i]) << "limb " << i << ", in place";
        }
      }
    }
  } else {
    GTEST_SKIP() << "no power of its own";
  }
}

// The variable-time inversion of public values equals the constant-time
// one limb for limb: on the edge values (0 giving 0), on residues whose
// low limb is a long run of zero bits or of ones (the steps' longest and
// shortest shifts) and on 500 random residues.
TYPED_TEST(MontFieldTest, PublicInverseEqualsInverse) {
  using F = typename TestFixture::F;
  using Fe = typename TestFixture::Fe;
  if constexpr (requires(const Fe& x, Fe& y) { F::InversePublic(x, y); }) {
    std::vector<Bn> values = TestFixture::Operands();
    const Bn p = TestFixture::Prime();
    for (int bit : {62, 63, 64, 124, 200}) {
      if (bit >= BN_num_bits(p.get())) continue;
      values.push_back(NewBn());
      BN_set_bit(values.back().get(), bit);
      values.push_back(NewBn());
      BN_copy(values.back().get(), values[values.size() - 2].get());
      BN_sub_word(values.back().get(), 1);
    }
    for (int i = 0; i < 500; ++i) {
      values.push_back(NewBn());
      BN_rand_range(values.back().get(), p.get());
    }
    for (const Bn& v : values) {
      const Fe a = TestFixture::FromBn(v.get());
      Fe constantTime, publicInverse;
      F::Inverse(a, constantTime);
      F::InversePublic(a, publicInverse);
      const std::string value = vytest::BnHex(v.get());
      for (int i = 0; i < TypeParam::Params::kLimbs; ++i)
        ASSERT_EQ(publicInverse.v[i], constantTime.v[i]) << "limb " << i << " of the inverse of " << value;
    }
  } else {
    GTEST_SKIP() << "no variable-time inverse";
  }
}

#if defined(__x86_64__)
// The MULX/ADX product and square equal the portable ones limb for limb,
// on random residues and on the Montgomery forms whose limbs are all ones
// or zero.
template <class Params>
class MulxAdxProductTest : public ::testing::Test {};
using FourLimbCurves = ::testing::Types<P256Params, BrainpoolP256r1Params, Secp256k1Params, P256OrderParams>;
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
    typename Portable::Element square;
    typename Fast::Element fastSquare;
    Portable::Sqr(a, square);
    Fast::Sqr(reinterpret_cast<const typename Fast::Element&>(a), fastSquare);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(fastSquare.v[i], square.v[i]) << "square, limb " << i;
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

// P-521's own fields (the saturated Mersenne one and the unsaturated one).
template <class Field>
class P521FieldTest : public ::testing::Test {};
using P521Fields = ::testing::Types<Mersenne521Field, Unsaturated521Field>;
TYPED_TEST_SUITE(P521FieldTest, P521Fields);

// Each of P-521's fields and its Montgomery field walk the same chain of
// products, squares, sums and differences from random starts and meet at
// every step: the unsaturated field's elements leave every step carried
// only, never fully reduced, and feed the next.
TYPED_TEST(P521FieldTest, AgreesWithMontgomeryField) {
  using Mersenne521Field = TypeParam;
  using M = TMontField<P521Params>;
  using Fixture = MontFieldTest<FieldCase<P521Params, Mersenne521Field>>;
  constexpr int kWords = 2 * P521Params::kLimbs;
  const Bn p = Fixture::Prime();
  for (int start = 0; start < 4; ++start) {
    Bn x0 = NewBn(), y0 = NewBn();
    BN_rand_range(x0.get(), p.get());
    BN_rand_range(y0.get(), p.get());
    uint32_t words[kWords] = {};
    typename Mersenne521Field::Element x = Fixture::FromBn(x0.get()), y = Fixture::FromBn(y0.get());
    M::Element mx, my;
    BN_bn2lebinpad(x0.get(), reinterpret_cast<uint8_t*>(words), sizeof words);
    M::FromWords(words, mx);
    BN_bn2lebinpad(y0.get(), reinterpret_cast<uint8_t*>(words), sizeof words);
    M::FromWords(words, my);
    for (int step = 0; step < 200; ++step) {
      typename Mersenne521Field::Element t;
      M::Element mt;
      Mersenne521Field::Sqr(x, t);
      M::Sqr(mx, mt);
      Mersenne521Field::Mul(t, y, x);
      M::Mul(mt, my, mx);
      Mersenne521Field::Sub(x, y, y);
      M::Sub(mx, my, my);
      Mersenne521Field::Triple(y, y);
      M::Triple(my, my);
      uint32_t ours[kWords], theirs[kWords];
      Mersenne521Field::ToWords(x, ours);
      M::ToWords(mx, theirs);
      ASSERT_EQ(std::memcmp(ours, theirs, sizeof ours), 0) << step;
      Mersenne521Field::ToWords(y, ours);
      M::ToWords(my, theirs);
      ASSERT_EQ(std::memcmp(ours, theirs, sizeof ours), 0) << step;
    }
  }
}

// Numbers of 576 bits at and above p come in reduced.
TYPED_TEST(P521FieldTest, FromWordsReducesEveryWidth) {
  using Mersenne521Field = TypeParam;
  using Fixture = MontFieldTest<FieldCase<P521Params, Mersenne521Field>>;
  constexpr int kWords = 2 * P521Params::kLimbs;
  const Bn p = Fixture::Prime();
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  std::vector<Bn> inputs;
  inputs.push_back(NewBn());
  BN_copy(inputs.back().get(), p.get());  // p itself
  inputs.push_back(NewBn());
  BN_set_bit(inputs.back().get(), 576);
  BN_sub_word(inputs.back().get(), 1);  // all 576 bits set
  inputs.push_back(NewBn());
  BN_lshift1(inputs.back().get(), p.get());  // 2p
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(NewBn());
    BN_rand(inputs.back().get(), 576, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  }
  Bn expected = NewBn();
  for (const Bn& v : inputs) {
    uint32_t words[kWords] = {};
    BN_bn2lebinpad(v.get(), reinterpret_cast<uint8_t*>(words), sizeof words);
    typename Mersenne521Field::Element r;
    Mersenne521Field::FromWords(words, r);
    BN_nnmod(expected.get(), v.get(), p.get(), ctx.get());
    EXPECT_EQ(BN_cmp(Fixture::ToBn(r).get(), expected.get()), 0);
    EXPECT_EQ(Mersenne521Field::Below(words), BN_cmp(v.get(), p.get()) < 0);
  }
}

// Values that stand for 0 or p - 1 in other forms than the residue's:
// x - x, (p - 1) + 1, the doubling of -1 and 0 - 0 are seen as what they
// are by the zero test, the equality and the words.
TYPED_TEST(P521FieldTest, UnreducedFormsOfEdgeValues) {
  using F = TypeParam;
  using Fixture = MontFieldTest<FieldCase<P521Params, F>>;
  const Bn p = Fixture::Prime();
  Bn pMinusOne = NewBn(), pMinusTwo = NewBn();
  BN_copy(pMinusOne.get(), p.get());
  BN_sub_word(pMinusOne.get(), 1);
  BN_copy(pMinusTwo.get(), p.get());
  BN_sub_word(pMinusTwo.get(), 2);
  const typename F::Element minusOne = Fixture::FromBn(pMinusOne.get());
  typename F::Element r, s;
  F::Add(minusOne, F::One(), r);
  EXPECT_TRUE(F::IsZero(r));
  EXPECT_TRUE(BN_is_zero(Fixture::ToBn(r).get()));
  F::Sub(minusOne, minusOne, r);
  EXPECT_TRUE(F::IsZero(r));
  EXPECT_TRUE(F::Equal(r, F::Zero()));
  F::Neg(F::One(), s);
  EXPECT_TRUE(F::Equal(s, minusOne));
  F::Double(minusOne, r);
  EXPECT_EQ(BN_cmp(Fixture::ToBn(r).get(), pMinusTwo.get()), 0);
  F::Triple(minusOne, r);
  F::Add(r, F::One(), r);
  F::Add(r, F::One(), r);
  F::Add(r, F::One(), r);
  EXPECT_TRUE(F::IsZero(r));
  F::Sqr(minusOne, r);
  EXPECT_TRUE(F::Equal(r, F::One()));
  F::Mul(minusOne, minusOne, r);
  EXPECT_TRUE(BN_is_one(Fixture::ToBn(r).get()));
  EXPECT_FALSE(F::IsZero(minusOne));
  EXPECT_FALSE(F::Equal(minusOne, F::One()));
}

// P-521's unsaturated field on the operands its doubling passes uncarried:
// products of limbs anywhere below 2^61 and subtrahends up to 16p limb by
// limb, against BN on the values the limbs stand for, on the extremes of
// those bounds, the carried and the uncarried sums' and differences' own
// extremes, single limbs at the bound and random limbs; every result
// carried (limbs below 2^58 + 2^14, the top one below 2^57) and read back
// by the routines that take carried elements only.
class Unsaturated521LooseTest : public ::testing::Test {
 public:
  using F = Unsaturated521Field;
  using Fe = F::Element;
  static constexpr int L = F::L;

  // The value sum v_i 2^(58i) of any limbs, mod p.
  static Bn ValueOf(const Fe& a) {
    Bn r = NewBn(), limb = NewBn();
    for (int i = L - 1; i >= 0; --i) {
      BN_lshift(r.get(), r.get(), F::kLimbBits);
      BN_set_word(limb.get(), a.v[i]);
      BN_add(r.get(), r.get(), limb.get());
    }
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    BN_nnmod(r.get(), r.get(), Prime().get(), ctx.get());
    return r;
  }
  static Bn Prime() { return MontFieldTest<FieldCase<P521Params, F>>::Prime(); }
  static Fe AllLimbs(Limb low, Limb top) {
    Fe r;
    for (int i = 0; i < L - 1; ++i) r.v[i] = low;
    r.v[L - 1] = top;
    return r;
  }
  static Fe RandomBelow(Limb bound) {
    Fe r;
    EXPECT_EQ(RAND_bytes(reinterpret_cast<uint8_t*>(r.v), sizeof r.v), 1);
    for (Limb& v : r.v) v %= bound;
    return r;
  }
  static void ExpectCarried(const Fe& r, const std::string& what) {
    for (int i = 0; i < L - 1; ++i) EXPECT_LT(r.v[i], (Limb(1) << 58) + (Limb(1) << 14)) << what << ", limb " << i;
    EXPECT_LT(r.v[L - 1], Limb(1) << 57) << what << ", top limb";
  }
  // r read back through the words, the zero test and a carried sum.
  static void ExpectValue(const Fe& r, const BIGNUM* expected, const std::string& what) {
    ExpectCarried(r, what);
    uint32_t w[2 * L];
    F::ToWords(r, w);
    Bn got = NewBn();
    BN_lebin2bn(reinterpret_cast<const uint8_t*>(w), sizeof w, got.get());
    EXPECT_EQ(BN_cmp(got.get(), expected), 0) << what;
    EXPECT_EQ(F::IsZero(r), BN_is_zero(expected) == 1) << what;
    Fe diff;
    F::Sub(r, r, diff);
    EXPECT_TRUE(F::IsZero(diff)) << what;
  }
  struct Named {
    std::string name;
    Fe value;
  };
  // The carried extremes: 0, the largest limbs a carry pass leaves, p - 1
  // and random residues.
  static std::vector<Named> Carried() {
    std::vector<Named> values = {{"zero", F::Zero()},
                                 {"carried maximum", AllLimbs((Limb(1) << 58) + (Limb(1) << 14) - 1, F::kTopMask)},
                                 {"p - 1", AllLimbs(F::kLimbMask, F::kTopMask)}};
    values.back().value.v[0] -= 1;
    for (int i = 0; i < 3; ++i) {
      Fe r = RandomBelow(Limb(1) << 58);
      r.v[L - 1] &= F::kTopMask;
      values.push_back({"random carried", r});
    }
    return values;
  }
  // Operands of the products: the carried ones and limbs up to 2^61 - 1.
  static std::vector<Named> Loose() {
    std::vector<Named> values = Carried();
    const Limb most = F::kLooseBound - 1;
    values.push_back({"every limb 2^61 - 1", AllLimbs(most, most)});
    Fe alternate = F::Zero();
    for (int i = 0; i < L; i += 2) alternate.v[i] = most;
    values.push_back({"alternate limbs 2^61 - 1", alternate});
    for (int i = 0; i < L; ++i) {
      Fe single = F::Zero();
      single.v[i] = most;
      values.push_back({"limb " + std::to_string(i) + " at 2^61 - 1", single});
    }
    for (int i = 0; i < 4; ++i) values.push_back({"random below 2^61", RandomBelow(F::kLooseBound)});
    return values;
  }
  // Subtrahends: 0, 16p limb by limb (the most), 8 times the carried
  // maximum and random limbs below 16p's.
  static std::vector<Named> Subtrahends() {
    std::vector<Named> values = {{"zero", F::Zero()},
                                 {"16p limb by limb", AllLimbs(16 * F::kLimbMask, 16 * F::kTopMask)},
                                 {"8 times the carried maximum",
                                  AllLimbs(8 * ((Limb(1) << 58) + (Limb(1) << 14) - 1), 8 * F::kTopMask)}};
    for (int i = 0; i < 2; ++i) {
      Fe r = RandomBelow(16 * F::kLimbMask + 1);
      r.v[L - 1] %= 16 * F::kTopMask + 1;
      values.push_back({"random below 16p", r});
    }
    return values;
  }
};

TEST_F(Unsaturated521LooseTest, ProductsOfUncarriedOperands) {
  const Bn p = Prime();
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  Bn expected = NewBn(), product = NewBn();
  const auto operands = Loose();
  const auto subtrahends = Subtrahends();
  for (const Named& a : operands) {
    const Bn va = ValueOf(a.value);
    Fe r;
    F::Sqr(a.value, r);
    BN_mod_sqr(product.get(), va.get(), p.get(), ctx.get());
    ExpectValue(r, product.get(), "square of " + a.name);
    for (const Named& s : subtrahends) {
      F::SqrMinus(a.value, s.value, r);
      BN_mod_sub(expected.get(), product.get(), ValueOf(s.value).get(), p.get(), ctx.get());
      ExpectValue(r, expected.get(), "square of " + a.name + " minus " + s.name);
    }
    for (const Named& b : operands) {
      F::Mul(a.value, b.value, r);
      BN_mod_mul(product.get(), va.get(), ValueOf(b.value).get(), p.get(), ctx.get());
      ExpectValue(r, product.get(), a.name + " times " + b.name);
      for (const Named& s : subtrahends) {
        F::MulMinus(a.value, b.value, s.value, r);
        BN_mod_sub(expected.get(), product.get(), ValueOf(s.value).get(), p.get(), ctx.get());
        ExpectValue(r, expected.get(), a.name + " times " + b.name + " minus " + s.name);
      }
    }
  }
}

// The uncarried sum, difference and multiples of carried elements stand
// for their values and stay within the products' operand bound (the
// doubling's largest: 3(a + b), 4a - b and 8a as a subtrahend).
TEST_F(Unsaturated521LooseTest, UncarriedSumsStandForTheirValues) {
  const Bn p = Prime();
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  Bn expected = NewBn(), three = NewBn();
  BN_set_word(three.get(), 3);
  const auto values = Carried();
  for (const Named& a : values) {
    const Bn va = ValueOf(a.value);
    Fe eight;
    F::ScaleLoose(a.value, 8, eight);
    BN_lshift(expected.get(), va.get(), 3);
    BN_nnmod(expected.get(), expected.get(), p.get(), ctx.get());
    EXPECT_EQ(BN_cmp(ValueOf(eight).get(), expected.get()), 0) << "8 times " << a.name;
    for (int i = 0; i < F::L - 1; ++i) EXPECT_LE(eight.v[i], 16 * F::kLimbMask) << "8 times " << a.name;
    EXPECT_LE(eight.v[F::L - 1], 16 * F::kTopMask) << "8 times " << a.name;
    for (const Named& b : values) {
      const std::string pair = a.name + ", " + b.name;
      const Bn vb = ValueOf(b.value);
      Fe sum, diff, r;
      F::AddLoose(a.value, b.value, sum);
      F::ScaleLoose(sum, 3, sum);
      BN_mod_add(expected.get(), va.get(), vb.get(), p.get(), ctx.get());
      BN_mod_mul(expected.get(), expected.get(), three.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(ValueOf(sum).get(), expected.get()), 0) << "3(a + b) of " << pair;
      F::ScaleLoose(a.value, 4, r);
      F::SubLoose(r, b.value, diff);
      BN_lshift(expected.get(), va.get(), 2);
      BN_mod_sub(expected.get(), expected.get(), vb.get(), p.get(), ctx.get());
      EXPECT_EQ(BN_cmp(ValueOf(diff).get(), expected.get()), 0) << "4a - b of " << pair;
      for (int i = 0; i < F::L; ++i) {
        EXPECT_LT(sum.v[i], F::kLooseBound) << "3(a + b) of " << pair << ", limb " << i;
        EXPECT_LT(diff.v[i], F::kLooseBound) << "4a - b of " << pair << ", limb " << i;
      }
      // Their product, carried, as the doubling's last step takes it.
      F::MulMinus(sum, diff, eight, r);
      BN_mod_mul(expected.get(), ValueOf(sum).get(), ValueOf(diff).get(), p.get(), ctx.get());
      BN_mod_sub(expected.get(), expected.get(), ValueOf(eight).get(), p.get(), ctx.get());
      ExpectValue(r, expected.get(), "3(a + b)(4a - b) - 8a of " + pair);
    }
  }
}

}  // namespace
}  // namespace cryptolib::pcurve::field_test
