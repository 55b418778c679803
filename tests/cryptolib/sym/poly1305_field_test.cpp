// The prime field GF(2^130 - 5) of Poly1305 on the generalized Mersenne
// reducer: its reduction (the folds and the final masked subtraction) and the
// field operations, against GMP. (Poly1305 itself runs on 64-bit limbs of its
// own and is checked against the published vectors and OpenSSL.)
#include <gtest/gtest.h>

#include <random>

#include "cryptolib/bignum/gmp_oracle.h"
#include "cryptolib/bignum/reducers/gmersenne_reducer.h"
#include "cryptolib/rings/fp_field.h"
#include "tests/support/test_seed.h"

namespace {

using cryptolib::test::FromMpz;
using cryptolib::test::PowerOfTwo;
using cryptolib::test::ToMpz;
using Poly1305Field = cryptolib::TFpField<130, cryptolib::TGMersenneReducer<130, 0, 5>>;
using Element = Poly1305Field::Element;

const mpz_class kP = PowerOfTwo(130) - 5;

Element Of(const mpz_class& z) {
  Element e = {};
  const auto w = FromMpz(z, Element::kDoubleWords);
  std::copy(w.begin(), w.end(), e.w);
  return e;
}
mpz_class Value(const Element& e) { return ToMpz(e.w, Element::kWords); }

Poly1305Field MakeField() { return Poly1305Field(Of(kP)); }

TEST(Poly1305Field, ModulusAndSizes) {
  const auto field = MakeField();
  EXPECT_TRUE(field.IsUsable());
  EXPECT_EQ(field.GetBitLength(), 130);
  EXPECT_EQ(field.topBit, 129);
  EXPECT_EQ(Value(*field.GetModulus()), kP);
}

// p, 2^130, 2^260 - 1 and the values just below and above p and 2^130.
TEST(Poly1305Field, ReductionEdgeCases) {
  const auto field = MakeField();
  const mpz_class cases[] = {0,
                             1,
                             kP - 1,
                             kP,
                             kP + 1,
                             PowerOfTwo(130) - 1,
                             PowerOfTwo(130),
                             PowerOfTwo(130) + 4,
                             2 * kP,
                             2 * kP - 1,
                             kP * kP,
                             (kP - 1) * (kP - 1),
                             PowerOfTwo(260) - 1,
                             PowerOfTwo(259) + PowerOfTwo(130) - 6};
  for (const auto& x : cases) {
    Element wide = Of(x), r;
    std::fill(std::begin(r.w), std::end(r.w), 0xEEEEEEEEu);
    field.Reduce(wide, r);
    EXPECT_EQ(Value(r), x % kP) << x.get_str(16);
    EXPECT_EQ(r.w[5], 0u) << x.get_str(16);
  }
}

TEST(Poly1305Field, OperationsMatchGmp) {
  const auto field = MakeField();
  std::mt19937_64 rng(vytest::SeedFor(130));
  const auto element = [&]() -> mpz_class {
    mpz_class z = 0;
    for (int i = 0; i < 3; ++i) z = (z << 64) + mpz_class(std::to_string(rng()));
    // Near the edges as often as in the middle.
    switch (rng() % 4) {
      case 0: return kP - 1 - (z % 1000);
      case 1: return z % 1000;
      default: return z % kP;
    }
  };
  for (int round = 0; round < 500; ++round) {
    const mpz_class a = element(), b = element();
    const Element ea = Of(a), eb = Of(b);
    Element r;
    field.Mul(ea, eb, r);
    EXPECT_EQ(Value(r), a * b % kP);
    field.Sqr(ea, r);
    EXPECT_EQ(Value(r), a * a % kP);
    const uint32_t w = static_cast<uint32_t>(rng());
    field.MulWord(ea, w, r);
    EXPECT_EQ(Value(r), a * w % kP);
    field.Add(ea, eb, r);
    EXPECT_EQ(Value(r), (a + b) % kP);
    r = eb;
    field.AddInPlace(ea, r);
    EXPECT_EQ(Value(r), (a + b) % kP);
    field.Sub(ea, eb, r);
    EXPECT_EQ(Value(r), ((a - b) % kP + kP) % kP);
    // Poly1305's step: a block with the 2^128 term added to a reduced value.
    const mpz_class m = PowerOfTwo(128) + b % PowerOfTwo(128);
    r = ea;
    field.AddInPlace(Of(m), r);
    field.Mul(r, eb, r);
    EXPECT_EQ(Value(r), (a + m) % kP * b % kP);
  }
}

}  // namespace
