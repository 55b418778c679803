// The edge rows of the prime-field point operations, on every curve case:
// the point at infinity as an operand, P + (-P), P + P in two projective
// representations, results written over an operand, points with x = 0 (on
// the curves whose b is a square: P-192, P-256, P-384, P-521 among them) and
// the folded compression of an x with its top bit set.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "fp_curve_slots.h"

namespace cryptolib::ec::test {
namespace {

using Reg = CurveSlots::Reg;

// Every test gets a fresh t_, which holds the OpenSSL oracle together with a serial and a parallel
// class. The tests load registers, run an operation by register number and compare what they read
// back with the oracle's answer, once for each of the two classes.
class FpCurveEdgeTest : public ::testing::TestWithParam<FpCurveCase> {
 protected:
  void SetUp() override { t_ = GetParam().make(); }
  const BinaryCurveOracle& o() const { return *t_.oracle; }
  int words() const { return o().elementWords; }
  // Affine coordinates have no Z to mark the point at infinity, so the pair (0, 0) stands for it.
  CurvePoint Infinity() const { return CurvePoint{Words(words(), 0), Words(words(), 0)}; }
  CurvePoint RandomPoint() const { return o().Mul(o().RandomScalarWords(), o().generator); }
  // The pointers are borrowed from t_ and stay valid as long as the fixture keeps it.
  std::vector<CurveSlots*> Classes() { return {t_.serial.get(), t_.parallel.get()}; }
  FpCurveUnderTest t_;
};

TEST_P(FpCurveEdgeTest, InfinityOperands) {
  const CurvePoint p = RandomPoint();
  for (CurveSlots* c : Classes()) {
    c->Set(Reg::kP, p);
    c->SetForm(Reg::kP, 2);
    c->Set(Reg::kQ, Infinity());
    c->AddAffine(Reg::kQ, Reg::kP, Reg::kR);
    EXPECT_EQ(p, c->Get(Reg::kR));
    EXPECT_EQ(2u, c->GetForm(Reg::kR)) << "O + P copies P with its form byte";
    c->AddAffine(Reg::kP, Reg::kQ, Reg::kR);
    EXPECT_EQ(p, c->Get(Reg::kR));
    c->DoubleAffine(Reg::kQ, Reg::kR);
    EXPECT_EQ(Infinity(), c->Get(Reg::kR));
    // A register keeps an affine and a projective point side by side. This fills the projective
    // half of P from its affine half, and AddMixed then reads P as projective and Q as affine.
    c->ToProjectiveScaled(Reg::kP, Reg::kP);
    c->AddMixed(Reg::kP, Reg::kQ, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(p, c->Get(Reg::kR)) << "P + O, O affine";
    // A multiple of O is O whatever the scalar, including k = 1, where the result is simply the
    // operand.
    for (const Words& k : {o().WordScalar(0), o().WordScalar(1), o().RandomScalarWords()}) {
      c->Multiply(Reg::kQ, k, Reg::kR);
      EXPECT_EQ(Infinity(), c->Get(Reg::kR));
      c->MultiplyAffine(Reg::kQ, k, Reg::kR);
      EXPECT_EQ(Infinity(), c->Get(Reg::kR));
    }
  }
}

TEST_P(FpCurveEdgeTest, OppositeAndEqualOperands) {
  const CurvePoint p = RandomPoint(), twice = o().Add(p, p);
  for (CurveSlots* c : Classes()) {
    c->Set(Reg::kP, p);
    c->Set(Reg::kQ, p);
    c->NegateAffine(Reg::kQ);
    c->AddAffine(Reg::kP, Reg::kQ, Reg::kR);
    EXPECT_EQ(Infinity(), c->Get(Reg::kR)) << "P + (-P), affine";
    c->ToProjectiveScaled(Reg::kP, Reg::kS);
    c->AddMixed(Reg::kS, Reg::kQ, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(Infinity(), c->Get(Reg::kR)) << "P + (-P), mixed";
    // Q now also holds -P as a scaled triple. Both operands stand for the same x, so the sum has
    // to be recognised as O from the scaled coordinates, not from equal words.
    c->ToProjectiveScaled(Reg::kQ, Reg::kQ);
    c->Add(Reg::kS, Reg::kQ, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(Infinity(), c->Get(Reg::kR)) << "P + (-P), projective";
    // P + P with P in two representations: the doubling.
    c->ToProjectiveScaled(Reg::kP, Reg::kQ);
    // For equal points the general formula has H = 0, so Z3 = Z1 Z2 H would be 0 and the sum would
    // come out as O. Add has to notice that the y values agree as well and double instead.
    c->Add(Reg::kS, Reg::kQ, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(twice, c->Get(Reg::kR)) << "P + P, projective";
    // The affine half of P is still the original point, so this is P + P with one operand scaled
    // and the other affine.
    c->AddMixed(Reg::kS, Reg::kP, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(twice, c->Get(Reg::kR)) << "P + P, mixed";
    // Unlike the scaled conversion this one gives Z = 1, which AddNormalized expects of its second
    // operand.
    c->ToProjective(Reg::kP, Reg::kQ);
    c->AddNormalized(Reg::kS, Reg::kQ, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(twice, c->Get(Reg::kR)) << "P + P, Z = 1";
  }
}

TEST_P(FpCurveEdgeTest, ResultsOverOperands) {
  const CurvePoint p = RandomPoint(), q = RandomPoint(), sum = o().Add(p, q), twice = o().Add(p, p);
  for (CurveSlots* c : Classes()) {
    for (int target : {Reg::kP, Reg::kQ}) {
      // Both operands are loaded again before each operation, because the one before may have
      // written over either of them.
      c->Set(Reg::kP, p);
      c->Set(Reg::kQ, q);
      // With the result in an operand's register, a formula that stores a coordinate before its
      // last read of the old value gives a wrong sum.
      c->AddAffine(Reg::kP, Reg::kQ, target);
      EXPECT_EQ(sum, c->Get(target)) << "AddAffine into " << target;
      c->Set(Reg::kP, p);
      c->Set(Reg::kQ, q);
      c->ToProjectiveScaled(Reg::kP, Reg::kP);
      c->ToProjectiveScaled(Reg::kQ, Reg::kQ);
      c->Add(Reg::kP, Reg::kQ, target);
      c->ToAffine(target, Reg::kR);
      EXPECT_EQ(sum, c->Get(Reg::kR)) << "Add into " << target;
    }
    c->Set(Reg::kP, p);
    c->Set(Reg::kQ, q);
    c->ToProjectiveScaled(Reg::kP, Reg::kP);
    c->AddMixed(Reg::kP, Reg::kQ, Reg::kP);
    c->ToAffine(Reg::kP, Reg::kR);
    EXPECT_EQ(sum, c->Get(Reg::kR)) << "AddMixed into P";
    // Both registers now hold Q, scaled in P and with Z = 1 in Q. The next call therefore tests
    // the doubling case and the overwritten operand together, and 2Q is expected.
    c->ToProjectiveScaled(Reg::kQ, Reg::kP);
    c->ToProjective(Reg::kQ, Reg::kQ);
    c->AddNormalized(Reg::kP, Reg::kQ, Reg::kQ);
    c->ToAffine(Reg::kQ, Reg::kR);
    EXPECT_EQ(o().Add(q, q), c->Get(Reg::kR)) << "AddNormalized into Q";
    c->Set(Reg::kP, p);
    c->DoubleAffine(Reg::kP, Reg::kP);
    EXPECT_EQ(twice, c->Get(Reg::kP)) << "DoubleAffine into P";
    c->Set(Reg::kP, p);
    c->ToProjectiveScaled(Reg::kP, Reg::kP);
    c->Double(Reg::kP, Reg::kP);
    c->ToAffine(Reg::kP, Reg::kR);
    EXPECT_EQ(twice, c->Get(Reg::kR)) << "Double into P";
  }
}

TEST_P(FpCurveEdgeTest, PointsWithXZero) {
  Bn p = WordsToBn(o().polynomial.data(), words()), b = WordsToBn(o().bWords.data(), words());
  Ctx ctx(BN_CTX_new());
  // At x = 0 the curve equation becomes y^2 = b, so such a point exists exactly when b has a
  // square root. BN_mod_sqrt returns null when there is none.
  Bn y(BN_mod_sqrt(nullptr, b.get(), p.get(), ctx.get()));
  const int nid = GetParam().nid;
  const bool listed = nid == NID_X9_62_prime192v1 || nid == NID_X9_62_prime256v1 || nid == NID_secp384r1 ||
                      nid == NID_secp521r1;
  EXPECT_TRUE(y || !listed) << "P-192, P-256, P-384 and P-521 have points with x = 0";
  if (!y) return;  // b is not a square: no point has x = 0
  const CurvePoint zero{Words(words(), 0), Words(words(), 0)};
  CurvePoint q = zero;
  BnToWords(y.get(), q.y.data(), words());
  ASSERT_TRUE(o().OnCurve(q));
  const CurvePoint g = o().generator;
  for (CurveSlots* c : Classes()) {
    c->Set(Reg::kP, q);
    c->Set(Reg::kQ, g);
    EXPECT_EQ(kOk, c->CheckOnCurveAffine(Reg::kP));
    c->AddAffine(Reg::kP, Reg::kQ, Reg::kR);
    EXPECT_EQ(o().Add(q, g), c->Get(Reg::kR));
    c->DoubleAffine(Reg::kP, Reg::kR);
    EXPECT_EQ(o().Add(q, q), c->Get(Reg::kR));
    c->ToProjectiveScaled(Reg::kP, Reg::kS);
    c->Double(Reg::kS, Reg::kS);
    c->ToAffine(Reg::kS, Reg::kR);
    EXPECT_EQ(o().Add(q, q), c->Get(Reg::kR));
    Words out;
    // The low bit of y selects the form, 2 for even and 3 for odd.
    EXPECT_EQ(2 + static_cast<int32_t>(q.y[0] & 1u), c->Compress(Reg::kP, out, 1));
    EXPECT_EQ(zero.x, out);
    // The folded form is 2x plus the low bit of y. With x = 0 only that bit is left, so the output
    // is 0 or 1.
    EXPECT_EQ(0, c->Compress(Reg::kP, out, 0));
    EXPECT_EQ(o().WordScalar(q.y[0] & 1u), out);
    // Compression accepts this point but decompression refuses x = 0, so the point does not
    // survive a round trip.
    EXPECT_EQ(kPointRejected, c->Decompress(zero.x, Reg::kR, 2)) << "x = 0 is refused";
  }
}

TEST_P(FpCurveEdgeTest, FoldedCompressionKeepsTheTopBit) {
  Bn p = WordsToBn(o().polynomial.data(), words());
  CurvePoint q;
  Bn x;
  // Draws until x is as long as p, so that 2x needs one bit more than p. For a prime just below a
  // power of two about every second x qualifies.
  do {
    q = RandomPoint();
    x = WordsToBn(q.x.data(), words());
  } while (BN_num_bits(x.get()) != BN_num_bits(p.get()));
  // Builds the expected value 2x + (y mod 2) independently. A 256-bit x folds into 257 bits, so
  // words() has to leave room for the extra bit.
  BN_lshift1(x.get(), x.get());
  BN_add_word(x.get(), q.y[0] & 1u);
  Words folded(words(), 0);
  BnToWords(x.get(), folded.data(), words());
  for (CurveSlots* c : Classes()) {
    c->Set(Reg::kP, q);
    Words out;
    EXPECT_EQ(0, c->Compress(Reg::kP, out, 0));
    EXPECT_EQ(folded, out);
    // Form 0 reverses the folding: the low bit gives the parity of y and the remaining bits give
    // x.
    EXPECT_EQ(kOk, c->Decompress(out, Reg::kR, 0));
    EXPECT_EQ(q, c->Get(Reg::kR));
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, FpCurveEdgeTest, ::testing::ValuesIn(FpCurveCases()), FpCurveCaseName);

}  // namespace
}  // namespace cryptolib::ec::test
