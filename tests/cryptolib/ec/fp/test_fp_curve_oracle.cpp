// Every point operation of the prime-field curve classes against OpenSSL's
// EC_GROUP/EC_POINT, on all 22 curves (with secp224k1 at 224 and 225 bits,
// the t1 curves also through the element-a class, the k1 curves also through
// the small-a class with a = 0), serial and parallel classes alike.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <vector>

#include "fp_curve_slots.h"

namespace cryptolib::ec::test {
namespace {

using Reg = CurveSlots::Reg;

// Pads with zero high words up to count, so the vectors can be compared with == against values
// read from the registers.
Words WordsOf(const BIGNUM* bn, int count) {
  Words w(count, 0);
  BnToWords(bn, w.data(), count);
  return w;
}

// A random point of the base point's order, by the oracle.
CurvePoint RandomPoint(const BinaryCurveOracle& o) { return o.Mul(o.RandomScalarWords(), o.generator); }

// The classes of a case that the checks run on.
std::vector<CurveSlots*> Classes(FpCurveUnderTest& t) { return {t.serial.get(), t.parallel.get()}; }

// The objects are rebuilt for each test, so no register contents or form bytes carry over from one
// test to the next. Expected values come from the oracle, and the serial and the parallel class
// must both reproduce them.
class FpCurveOracleTest : public ::testing::TestWithParam<FpCurveCase> {
 protected:
  void SetUp() override { t_ = GetParam().make(); }
  const BinaryCurveOracle& o() const { return *t_.oracle; }
  int words() const { return o().elementWords; }
  FpCurveUnderTest t_;
};

TEST_P(FpCurveOracleTest, CoefficientsAreOpenSsls) {
  Bn p = WordsToBn(o().polynomial.data(), words()), a = WordsToBn(o().aWords.data(), words());
  const FpFamily family = GetParam().family;
  if (family == FpFamily::kSmallA) {
    // Stored as a residue, -3 is p - 3, so adding 3 must give exactly p.
    BN_add_word(a.get(), 3);
    EXPECT_EQ(0, BN_cmp(a.get(), p.get())) << "a = -3";
  }
  if (family == FpFamily::kZeroA || family == FpFamily::kSmallAZero) {
    EXPECT_TRUE(BN_is_zero(a.get()));
    // The k-curve classes take b as a single word, so a non-zero higher word would be lost without
    // notice.
    for (int i = 1; i < words(); ++i) EXPECT_EQ(0u, o().bWords[i]) << "b is one word";
  }
}

TEST_P(FpCurveOracleTest, AdditionsAndDoublingsMatchOpenSsl) {
  const CurvePoint p = RandomPoint(o()), q = RandomPoint(o());
  const CurvePoint sum = o().Add(p, q), twice = o().Add(p, p), difference = o().Add(p, o().Negate(q));
  for (CurveSlots* c : Classes(t_)) {
    c->Set(Reg::kP, p);
    c->Set(Reg::kQ, q);
    c->AddAffine(Reg::kP, Reg::kQ, Reg::kR);
    EXPECT_EQ(sum, c->Get(Reg::kR)) << "AddAffine";
    c->DoubleAffine(Reg::kP, Reg::kR);
    EXPECT_EQ(twice, c->Get(Reg::kR)) << "DoubleAffine";
    // Equal operands make the chord slope (y2 - y1) / (x2 - x1) into 0 / 0, so AddAffine has to
    // switch to the tangent.
    c->AddAffine(Reg::kP, Reg::kP, Reg::kR);
    EXPECT_EQ(twice, c->Get(Reg::kR)) << "AddAffine P + P";
    c->SubtractAffine(Reg::kP, Reg::kQ, Reg::kR);
    EXPECT_EQ(difference, c->Get(Reg::kR)) << "SubtractAffine";

    // Projective operands in random representations.
    c->ToProjectiveScaled(Reg::kP, Reg::kP);
    c->ToProjectiveScaled(Reg::kQ, Reg::kQ);
    c->Add(Reg::kP, Reg::kQ, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(sum, c->Get(Reg::kR)) << "Add";
    c->AddMixed(Reg::kP, Reg::kQ, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(sum, c->Get(Reg::kR)) << "AddMixed";
    c->ToProjective(Reg::kQ, Reg::kS);
    c->AddNormalized(Reg::kP, Reg::kS, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(sum, c->Get(Reg::kR)) << "AddNormalized";
    // The general addition must also accept an operand with Z = 1, not only the form made for it.
    c->Add(Reg::kP, Reg::kS, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(sum, c->Get(Reg::kR)) << "Add with Z = 1";
    c->Double(Reg::kP, Reg::kR);
    c->ToAffine(Reg::kR, Reg::kR);
    EXPECT_EQ(twice, c->Get(Reg::kR)) << "Double";
    c->Negate(Reg::kQ);
    c->ToAffine(Reg::kQ, Reg::kR);
    EXPECT_EQ(o().Negate(q), c->Get(Reg::kR)) << "Negate";
    // The projective half was negated above, but the affine half still holds q, so one negation
    // gives -q and not q again.
    c->NegateAffine(Reg::kQ);
    EXPECT_EQ(o().Negate(q), c->Get(Reg::kQ)) << "NegateAffine";
  }
}

TEST_P(FpCurveOracleTest, MultiplicationsMatchOpenSsl) {
  const CurvePoint p = RandomPoint(o());
  // Scalars of n and above are passed on without reduction: n and 2n must give O, and n + 1 must
  // give P.
  Bn twiceN(BN_new());
  BN_lshift1(twiceN.get(), o().order.get());
  const std::vector<Words> scalars = {o().WordScalar(0),       o().WordScalar(1),     o().WordScalar(2),
                                      o().WordScalar(3),       o().OrderPlusWords(-1), o().OrderPlusWords(0),
                                      o().OrderPlusWords(1),   WordsOf(twiceN.get(), words()),
                                      o().RandomScalarWords(), o().RandomScalarWords()};
  for (CurveSlots* c : Classes(t_)) {
    c->Set(Reg::kP, p);
    for (const Words& k : scalars) {
      const CurvePoint want = o().Mul(k, p);
      c->Multiply(Reg::kP, k, Reg::kR);
      EXPECT_EQ(want, c->Get(Reg::kR)) << "Multiply, k[0] = " << k[0];
      c->MultiplyAffine(Reg::kP, k, Reg::kR);
      EXPECT_EQ(want, c->Get(Reg::kR)) << "MultiplyPublic, k[0] = " << k[0];
    }
    // The last two words have the top bit set. 0x80000001 has a long run of zeros between its two
    // ones, and 0xffffffff has no zero bit at all.
    for (uint32_t k : {0u, 1u, 2u, 3u, 5u, 0x80000001u, 0xffffffffu}) {
      c->MultiplyWord(Reg::kP, k, Reg::kR);
      EXPECT_EQ(o().Mul(o().WordScalar(k), p), c->Get(Reg::kR)) << "MultiplyWord " << k;
    }
    // Result aliasing the operand.
    c->Multiply(Reg::kP, scalars.back(), Reg::kP);
    // Comes last because it overwrites P; the next class loads P again at the top of the loop.
    EXPECT_EQ(o().Mul(scalars.back(), p), c->Get(Reg::kP));
  }
}

TEST_P(FpCurveOracleTest, FormBytesOfMultiplications) {
  for (CurveSlots* c : Classes(t_)) {
    c->Set(Reg::kP, o().generator);
    // P and R get different form bytes, 2 and 4, so the value found afterwards tells whether the
    // result was copied from P or R kept its own.
    c->SetForm(Reg::kP, 2);
    c->SetForm(Reg::kR, 4);
    c->Multiply(Reg::kP, o().WordScalar(0), Reg::kR);
    EXPECT_EQ(4u, c->GetForm(Reg::kR)) << "k = 0 keeps R's form";
    c->Multiply(Reg::kP, o().WordScalar(1), Reg::kR);
    EXPECT_EQ(2u, c->GetForm(Reg::kR)) << "k = 1 copies P";
    // The k = 1 case left P's form in R, so it is set back before the general case is checked.
    c->SetForm(Reg::kR, 4);
    c->Multiply(Reg::kP, o().WordScalar(7), Reg::kR);
    EXPECT_EQ(4u, c->GetForm(Reg::kR));
    c->MultiplyAffine(Reg::kP, o().WordScalar(7), Reg::kR);
    EXPECT_EQ(4u, c->GetForm(Reg::kR));
  }
}

TEST_P(FpCurveOracleTest, OnCurveTestsMatchOpenSsl) {
  for (CurveSlots* c : Classes(t_)) {
    c->Set(Reg::kP, o().generator);
    EXPECT_EQ(kOk, c->CheckOnCurveAffine(Reg::kP));
    c->ToProjectiveScaled(Reg::kP, Reg::kP);
    EXPECT_EQ(kOk, c->CheckOnCurve(Reg::kP));

    CurvePoint off = o().generator;
    Bn y = WordsToBn(off.y.data(), words()), p = WordsToBn(o().polynomial.data(), words());
    // Moves y by one, with the reduction turning p - 1 + 1 into 0. The assertion below confirms
    // with OpenSSL that the new pair really is off the curve.
    BN_add_word(y.get(), 1);
    BN_nnmod(y.get(), y.get(), p.get(), o().ctx.get());
    off.y = WordsOf(y.get(), words());
    ASSERT_FALSE(o().OnCurve(off));
    c->Set(Reg::kQ, off);
    EXPECT_EQ(kPointRejected, c->CheckOnCurveAffine(Reg::kQ));
    // Scaling changes the words but not the verdict: a pair off the curve stays off it in
    // projective form.
    c->ToProjectiveScaled(Reg::kQ, Reg::kQ);
    EXPECT_EQ(kPointRejected, c->CheckOnCurve(Reg::kQ));

    c->Set(Reg::kQ, CurvePoint{Words(words(), 0), Words(words(), 0)});
    EXPECT_EQ(kPointRejected, c->CheckOnCurveAffine(Reg::kQ)) << "(0, 0) stands for O, not a curve point";
  }
}

TEST_P(FpCurveOracleTest, CompressionMatchesOpenSsl) {
  const int bytes = (EC_GROUP_get_degree(o().group.get()) + 7) / 8;  // OpenSSL writes x in the bytes of p
  std::vector<unsigned char> oct(1 + 4 * words());
  for (int round = 0; round < 4; ++round) {
    const CurvePoint p = RandomPoint(o());
    OsslPoint point = o().OsslPointOf(p);
    const size_t length =
        EC_POINT_point2oct(o().group.get(), point.get(), POINT_CONVERSION_COMPRESSED, oct.data(), oct.size(), nullptr);
    ASSERT_GT(length, 1u);
    // The first byte is the prefix, 2 for even y and 3 for odd, so x starts at the second byte.
    Bn x(BN_bin2bn(oct.data() + 1, static_cast<int>(length - 1), nullptr));
    const Words xWords = WordsOf(x.get(), words());
    // The folded form is 2x plus the parity of y. For example x = 9 with an odd y folds to 19.
    Bn folded(BN_dup(x.get()));
    BN_lshift1(folded.get(), folded.get());
    if (oct[0] == 3) BN_add_word(folded.get(), 1);
    const Words foldedWords = WordsOf(folded.get(), words());
    for (CurveSlots* c : Classes(t_)) {
      c->Set(Reg::kP, p);
      Words out;
      EXPECT_EQ(oct[0], c->Compress(Reg::kP, out, 1));
      EXPECT_EQ(xWords, out);
      EXPECT_EQ(0, c->Compress(Reg::kP, out, 0));
      EXPECT_EQ(foldedWords, out);
      // One x has two points, y and p - y, and these have opposite parity because p is odd. Both
      // forms are tried, so one of them yields -P.
      for (int form : {2, 3}) {
        EXPECT_EQ(kOk, c->Decompress(xWords, Reg::kR, form));
        // Reuses the buffer with x already in place and only changes the prefix, so OpenSSL
        // decompresses the same x with the requested parity.
        oct[0] = static_cast<unsigned char>(form);
        OsslPoint want(EC_POINT_new(o().group.get()));
        ASSERT_EQ(1, EC_POINT_oct2point(o().group.get(), want.get(), oct.data(), length, nullptr));
        EXPECT_EQ(o().PointOf(want.get()), c->Get(Reg::kR)) << "form " << form;
        EXPECT_EQ(4u, c->GetForm(Reg::kR));
      }
      EXPECT_EQ(kOk, c->Decompress(foldedWords, Reg::kR, 0));
      EXPECT_EQ(p, c->Get(Reg::kR));
      c->Set(Reg::kR, p);
      // Here x is taken from the result register itself, which therefore has to be loaded first.
      EXPECT_EQ(kOk, c->DecompressOwnX(Reg::kR, 2 + static_cast<int>(p.y[0] & 1u)));
      EXPECT_EQ(p, c->Get(Reg::kR));
      // The loop over the forms left 3 in the prefix. It is put back to match p, because the next
      // class compares its Compress result with it.
      oct[0] = static_cast<unsigned char>(2 + (p.y[0] & 1u));
    }
    // An x with no point: OpenSSL refuses it, and so do we, R untouched.
    for (BN_add_word(x.get(), 1);; BN_add_word(x.get(), 1)) {
      std::vector<unsigned char> probe(1 + bytes);
      probe[0] = 2;
      // Pads on the left to the full field width, since OpenSSL expects a compressed point of
      // exactly 1 + bytes bytes.
      BN_bn2binpad(x.get(), probe.data() + 1, bytes);
      OsslPoint none(EC_POINT_new(o().group.get()));
      if (EC_POINT_oct2point(o().group.get(), none.get(), probe.data(), probe.size(), nullptr) == 1) continue;
      for (CurveSlots* c : Classes(t_)) {
        // R is loaded with a known point, so a refused decompression that had already stored x or
        // y would show.
        c->Set(Reg::kR, p);
        EXPECT_EQ(kPointRejected, c->Decompress(WordsOf(x.get(), words()), Reg::kR, 2));
        EXPECT_EQ(p, c->Get(Reg::kR));
      }
      break;
    }
  }
}

TEST_P(FpCurveOracleTest, DecompressionRefusesXOutsideTheField) {
  Bn p = WordsToBn(o().polynomial.data(), words());
  // The refused values are 0, p and p + 1. The last two would equal 0 and 1 after reduction, so
  // they must be rejected as they stand and not reduced first.
  std::vector<Words> refused = {Words(words(), 0), o().polynomial};
  BN_add_word(p.get(), 1);
  refused.push_back(WordsOf(p.get(), words()));
  for (CurveSlots* c : Classes(t_)) {
    c->Set(Reg::kR, o().generator);
    for (const Words& x : refused) {
      for (int form : {2, 3}) EXPECT_EQ(kPointRejected, c->Decompress(x, Reg::kR, form));
      Bn folded = WordsToBn(x.data(), words());
      // Doubling gives the folded form with an even y, so the same range test must also apply
      // after unfolding: 2p unfolds to p and is refused.
      BN_lshift1(folded.get(), folded.get());
      EXPECT_EQ(kPointRejected, c->Decompress(WordsOf(folded.get(), words()), Reg::kR, 0));
      EXPECT_EQ(o().generator, c->Get(Reg::kR));
      // The on-curve tests refuse x >= p too.
      c->Set(Reg::kQ, CurvePoint{x, o().generator.y});
      EXPECT_EQ(kPointRejected, c->CheckOnCurveAffine(Reg::kQ));
    }
    Words one(words(), 0);
    // A folded value of 1 means x = 0 with an odd y, so it is not zero itself but still has to be
    // refused.
    one[0] = 1;
    EXPECT_EQ(kPointRejected, c->Decompress(one, Reg::kR, 0)) << "folded x = 0";
  }
}

TEST_P(FpCurveOracleTest, ScalarFromXIsXModN) {
  const CurvePoint p = RandomPoint(o());
  Bn x = WordsToBn(p.x.data(), words()), r(BN_new()), n5(BN_dup(o().order.get()));
  // The expected scalar is x reduced modulo the group order, computed by OpenSSL.
  BN_nnmod(r.get(), x.get(), o().order.get(), o().ctx.get());
  BN_add_word(n5.get(), 5);
  for (CurveSlots* c : Classes(t_)) {
    c->Set(Reg::kP, p);
    EXPECT_EQ(WordsOf(r.get(), words()), c->ScalarFromX(Reg::kP));
    // x = n and n + 5 where n < p (secp224k1's n exceeds p: every x is below n).
    Bn prime = WordsToBn(o().polynomial.data(), words());
    // With n above p no field element reaches n, so there is no reduction to test on that curve.
    if (BN_cmp(o().order.get(), prime.get()) > 0) continue;
    // The pair need not lie on the curve, as only x is used. A random x is almost never n or more
    // where n is close to p, so the values n and n + 5 are planted to force the reduction to 0 and
    // 5.
    c->Set(Reg::kP, CurvePoint{o().orderWords, p.y});
    EXPECT_EQ(o().WordScalar(0), c->ScalarFromX(Reg::kP));
    c->Set(Reg::kP, CurvePoint{WordsOf(n5.get(), words()), p.y});
    EXPECT_EQ(o().WordScalar(5), c->ScalarFromX(Reg::kP));
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, FpCurveOracleTest, ::testing::ValuesIn(FpCurveCases()), FpCurveCaseName);

}  // namespace
}  // namespace cryptolib::ec::test
