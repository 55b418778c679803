// Edge values of every binary field type: the modulus and its bit length,
// shifts, additions, inversion, powers, square roots, trace and half-trace
// identities, random elements, and the operations whose trivial cases must
// still write their result (negation, shift by zero, zero exponents).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cryptolib/f2m/field_slots.h"
#include "tests/support/test_rng.h"

namespace cryptolib::f2m::test {
namespace {

class F2mFieldEdges : public ::testing::TestWithParam<F2mFieldCase> {
 protected:
  void SetUp() override {
    field_ = GetParam().Make();
    // A fatal failure here keeps the test body from running, so the tests may dereference field_
    // unchecked.
    ASSERT_NE(nullptr, field_);
    f_ = FromWords(GetParam().polynomial.Words(GetParam().words));
  }

  int M() const { return GetParam().m; }
  int W() const { return GetParam().words; }
  // f - x^m: what x^m reduces to.
  mpz_class LowTerms() const { return f_ ^ Pow2(M()); }
  // Every storage word of a register set to garbage, to show that an
  // operation wrote its result.
  void Junk(int reg) {
    mpz_class junk = 0;
    // One pattern word per storage word, so the words beyond the W of an element are filled too.
    for (int i = 0; i < field_->StorageWords(); ++i) junk = (junk << 32) | 0xA5A5A5A5u;
    field_->Set(reg, junk);
  }

  std::unique_ptr<RingSlots> field_;
  mpz_class f_;
};

INSTANTIATE_TEST_SUITE_P(Fields, F2mFieldEdges, ::testing::ValuesIn(F2mFieldCases()), F2mFieldCaseName);

TEST_P(F2mFieldEdges, ModulusAndBitLength) {
  const int m = M();
  RingSlots& F = *field_;
  // This is the bit length of f, not of an element: degree m means m + 1 bits.
  EXPECT_EQ(m + 1, F.GetBitLength());
  EXPECT_EQ(f_, F.Modulus());
  for (const mpz_class& a : {mpz_class(0), mpz_class(1), RandomPoly(m)}) {
    F.Set(A, a);
    // The answer is the constant 2, whatever the element, zero included.
    EXPECT_EQ(2, F.Jacobi(A));
  }
}

TEST_P(F2mFieldEdges, ReduceAndShiftLeft) {
  const int m = M();
  RingSlots& F = *field_;
  F.Set(T, Pow2(m));
  F.Reduce(T, R);
  EXPECT_EQ(LowTerms(), F.Get(R));
  const mpz_class a = RandomPoly(m);
  F.Set(T, a);
  F.Reduce(T, R);
  EXPECT_EQ(a, F.Get(R));
  F.Set(T, 0);
  F.Reduce(T, R);
  EXPECT_EQ(0, F.Get(R));

  // x^(m-1) times x is x^m and wraps to the low terms; x^(m-2) moves up one place with no
  // reduction; zero stays zero.
  const mpz_class shifts[][2] = {{Pow2(m - 1), LowTerms()}, {Pow2(m - 2), Pow2(m - 1)}, {0, 0}};
  for (const auto& row : shifts) {
    F.Set(T, row[0]);
    F.ShiftLeft1(T, R);
    EXPECT_EQ(row[1], F.Get(R));
  }

  F.Set(A, a);
  F.ShiftLeft1(A, R);
  const mpz_class one = F.Get(R);
  F.ShiftLeft(A, 1, T);
  EXPECT_EQ(one, F.Get(T));
  F.ShiftLeft(A, 0, T);
  EXPECT_EQ(a, F.Get(T));
  // The word is itself a polynomial: 2 stands for x, so this must equal a shift by one, while 1
  // copies and 0 clears.
  F.MulWord(A, 2, T);
  EXPECT_EQ(one, F.Get(T));
  F.MulWord(A, 1, T);
  EXPECT_EQ(a, F.Get(T));
  F.MulWord(A, 0, T);
  EXPECT_EQ(0, F.Get(T));
}

TEST_P(F2mFieldEdges, ShiftRightWritesItsResult) {
  const int m = M();
  RingSlots& F = *field_;
  const mpz_class a = RandomPoly(m);
  F.Set(A, a);
  Junk(R);
  F.ShiftRight(A, 0, R);
  EXPECT_EQ(a, F.Get(R));

  F.Set(T, 1);
  F.ShiftRight1(T, R);
  EXPECT_EQ(0, F.Get(R));
  F.ShiftRight(A, 32, B);
  EXPECT_EQ(mpz_class(a >> 32), F.Get(B));  // word i + 1 to word i, the top word zero
  // A shift by 33 mixes a word step with a bit step. It must match the two done apart: B already
  // holds a shifted by 32, and one more single shift completes it.
  F.ShiftRight(A, 33, R);
  F.ShiftRight1(B, T);
  EXPECT_EQ(F.Get(T), F.Get(R));
}

TEST_P(F2mFieldEdges, AdditionsAndNegation) {
  const int m = M();
  RingSlots& F = *field_;
  const mpz_class a = RandomPoly(m), b = RandomPoly(m);
  F.Set(A, a);
  F.Set(B, b);
  F.Add(A, B, R);
  // Coefficients are bits, so adding and subtracting are the same XOR, and a + a cancels to zero.
  F.Sub(A, B, T);
  EXPECT_EQ(F.Get(R), F.Get(T));
  F.Add(A, A, R);
  EXPECT_EQ(0, F.Get(R));

  // The constant nearly fills the low word, so an integer addition would often carry into word 1.
  // XOR has no carry, and the other words must stay as they were.
  F.AddWord(A, 0xFFFF0001u, R);
  F.SubWord(A, 0xFFFF0001u, T);
  EXPECT_EQ(F.Get(R), F.Get(T));
  EXPECT_EQ(a ^ 0xFFFF0001u, F.Get(R));

  F.Copy(A, R);
  F.Copy(A, T);
  F.AddWordInPlace(7, R);
  F.SubWordInPlace(7, T);
  EXPECT_EQ(F.Get(R), F.Get(T));
  EXPECT_EQ(a ^ 7, F.Get(R));

  F.Copy(A, R);
  F.Copy(A, T);
  F.AddInPlace(B, R);
  F.SubInPlace(B, T);
  EXPECT_EQ(F.Get(R), F.Get(T));
  EXPECT_EQ(a ^ b, F.Get(R));
  EXPECT_EQ(b, F.Get(B));

  // Negation changes nothing in a binary field, but the result must still be written; the junk
  // would show a skipped copy.
  Junk(R);
  F.Negate(A, R);
  EXPECT_EQ(a, F.Get(R));
  F.Copy(A, T);
  F.NegateInPlace(T);
  EXPECT_EQ(a, F.Get(T));
}

TEST_P(F2mFieldEdges, Inverse) {
  const int m = M();
  RingSlots& F = *field_;
  Junk(R);
  F.Set(A, 0);
  F.Inverse(A, R);
  EXPECT_EQ(0, F.Get(R)) << "zero has no inverse";
  F.Set(A, 1);
  F.Inverse(A, R);
  EXPECT_EQ(1, F.Get(R));
  // 1/x = (f + 1) / x.
  F.Set(A, 2);
  F.Inverse(A, R);
  // f ends in 1, so f + 1 divides by x exactly, and multiplying back gives f + 1, which is 1
  // modulo f. For m = 163 the low word 0xC9 becomes 0xC8, then 0x64, and x^163 becomes x^162.
  EXPECT_EQ(mpz_class((f_ ^ 1) >> 1), F.Get(R));

  for (int round = 0; round < 5; ++round) {
    const mpz_class a = RandomPoly(m);
    // A zero draw would make the product 0, not 1, so the round is skipped.
    if (a == 0) continue;
    F.Set(A, a);
    F.Inverse(A, R);
    F.Mul(A, R, T);
    EXPECT_EQ(1, F.Get(T));
    EXPECT_LT(F.Get(R), Pow2(m));  // degree below m, the spare word zero
  }
}

TEST_P(F2mFieldEdges, PowersWithTrivialExponents) {
  const int m = M();
  RingSlots& F = *field_;
  const mpz_class a = RandomPoly(m);
  // Zero is included as a base because 0^0 is expected to be 1 as well.
  for (const mpz_class& base : {a, mpz_class(0)}) {
    F.Set(A, base);
    Junk(R);
    F.PowWord(A, 0, R);
    EXPECT_EQ(1, F.Get(R)) << "a^0 is 1";
    Junk(R);
    F.Pow(A, 0, R);
    EXPECT_EQ(1, F.Get(R)) << "a^0 is 1";
  }
  F.Set(A, a);
  F.PowWord(A, 1, R);
  EXPECT_EQ(a, F.Get(R));
  F.Pow(A, 1, R);
  EXPECT_EQ(a, F.Get(R));
  F.PowWord(A, 2, R);
  F.Sqr(A, T);
  EXPECT_EQ(F.Get(T), F.Get(R));
  F.Set(B, 0);
  F.PowWord(B, 12345, R);
  EXPECT_EQ(0, F.Get(R));
  F.Copy(A, T);
  // Source and result are the same register here; the outcome must match the run into a separate
  // one.
  F.PowWord(T, 77, T);
  F.PowWord(A, 77, R);
  EXPECT_EQ(F.Get(R), F.Get(T));

  // 2^m - 1 and 2^m - 2: the multiplicative group has order 2^m - 1.
  const mpz_class orderExp = Pow2(m) - 1;
  if (a != 0) {
    F.Pow(A, orderExp, R);
    EXPECT_EQ(1, F.Get(R));
    // orderExp has all m bits set, so flipping bit 0 gives 2^m - 2. Since a^(2^m - 1) is 1, this
    // power is the inverse of a.
    F.Pow(A, orderExp ^ 1, R);
    F.Inverse(A, T);
    EXPECT_EQ(F.Get(T), F.Get(R));
  }
}

TEST_P(F2mFieldEdges, SquaresAndRoots) {
  const int m = M();
  RingSlots& F = *field_;
  // Squaring moves bit i to bit 2i. The last case stays unreduced: for m = 163, i = 80 gives
  // x^160.
  for (int i : {0, 1, 31, 32, m / 2 - 1}) {
    F.Set(A, Pow2(i));
    F.Sqr(A, R);
    EXPECT_EQ(Pow2(2 * i), F.Get(R)) << "x^" << i;
  }
  for (uint32_t v : {0u, 1u}) {
    F.Set(A, v);
    Junk(R);
    EXPECT_TRUE(F.Sqrt(A, R));
    EXPECT_EQ(v, F.Get(R));
  }
  const mpz_class a = RandomPoly(m);
  F.Set(A, a);
  // Squaring is one-to-one in a binary field, so every element has exactly one root. Sqrt must
  // therefore succeed on a random a, and squaring must return a itself.
  EXPECT_TRUE(F.Sqrt(A, R));
  F.Sqr(R, T);
  EXPECT_EQ(a, F.Get(T));
  F.Copy(A, T);
  EXPECT_TRUE(F.Sqrt(T, T));
  EXPECT_EQ(F.Get(R), F.Get(T));
}

TEST_P(F2mFieldEdges, TraceAndHalfTraceIdentities) {
  const int m = M();
  RingSlots& F = *field_;
  F.Set(A, 0);
  EXPECT_EQ(0, F.Trace(A));
  Junk(R);
  F.HalfTrace(A, R);
  EXPECT_EQ(0, F.Get(R));
  F.Set(A, 1);
  // The trace of 1 adds m ones, which leaves m mod 2.
  EXPECT_EQ(m % 2, F.Trace(A));
  F.HalfTrace(A, R);  // m/2 + 1 terms, each 1
  EXPECT_EQ((m / 2 + 1) % 2, F.Get(R));

  for (int round = 0; round < 4; ++round) {
    const mpz_class a = RandomPoly(m), b = RandomPoly(m);
    F.Set(A, a);
    F.Set(B, b);
    const int ta = F.Trace(A);
    // ta is used below as a single bit, in an XOR and as the word added to a.
    ASSERT_TRUE(ta == 0 || ta == 1);
    F.Sqr(A, R);
    // The trace is unchanged by squaring and additive, so Tr(a + b) is the XOR of the two traces.
    EXPECT_EQ(ta, F.Trace(R));
    F.Add(A, B, R);
    EXPECT_EQ(ta ^ F.Trace(B), F.Trace(R));

    // H(a)^2 + H(a) = a + Tr(a), for odd m only.
    F.HalfTrace(A, R);
    const mpz_class z = F.Get(R);
    // For odd m, H(a)^2 + H(a) runs through a^(2^i) for i = 0 to m, which is the trace plus
    // a^(2^m) = a. For even m the m/2 + 1 terms reach one square further and leave an extra a^2.
    if (m % 2 == 1) {
      F.Sqr(R, T);
      F.AddInPlace(R, T);
      // This overwrites b, so the additivity check above has to come first.
      F.AddWord(A, static_cast<uint32_t>(ta), B);
      EXPECT_EQ(F.Get(B), F.Get(T));
    }
    F.Copy(A, T);
    F.HalfTrace(T, T);
    EXPECT_EQ(z, F.Get(T));
  }
}

// Records each request and answers with 0xFF bytes.
class RecordingRng : public cryptolib::test::TestRngBase {
 public:
  int32_t GenerateRandom(void* out, uint32_t length) override {
    // Refused requests return before being recorded, so lengths lists only the draws that were
    // filled.
    if (out == nullptr || length == 0) return kNullPointer;
    lengths.push_back(length);
    std::memset(out, 0xFF, length);
    return kOk;
  }
  std::vector<uint32_t> lengths;
};

TEST_P(F2mFieldEdges, RandomElements) {
  const int m = M();
  const int W = this->W();
  RingSlots& F = *field_;
  RecordingRng rng;
  Junk(R);
  ASSERT_EQ(kOk, F.Random(rng, R));
  ASSERT_EQ(1u, rng.lengths.size());
  // One request of m bits rounded up to bytes: for m = 163 that is 21 bytes, 168 bits, of which
  // the top 5 must be cut.
  EXPECT_EQ(static_cast<uint32_t>((m + 7) / 8), rng.lengths[0]);
  EXPECT_EQ(Pow2(m) - 1, F.Get(R)) << "every generated bit below x^m kept, nothing above";

  cryptolib::test::FailingRng failing;
  Junk(R);
  // The generator's error code must come back to the caller, with the register zeroed instead of
  // left as junk.
  EXPECT_EQ(kNotReady, F.Random(failing, R));
  EXPECT_EQ(0, F.Get(R)) << "a failed draw leaves no stale words";

  cryptolib::test::SeededRng os;
  ASSERT_EQ(kOk, F.Random(os, A));
  ASSERT_EQ(kOk, F.Random(os, B));
  EXPECT_NE(F.Get(A), F.Get(B));
  EXPECT_LT(F.Get(A), Pow2(m));

  for (int round = 0; round < 8; ++round) {
    Junk(R);
    F.RandomRand(R);
    const mpz_class c = F.Get(R);
    EXPECT_LT(c, Pow2(m));  // the spare word W - 1 zero too
    // The mask picks the top bit of each 16-bit half, which RandomRand leaves clear. The loop
    // stops before the spare word, already covered by the bound above.
    for (int i = 0; i < W - 1; ++i) EXPECT_EQ(0u, WordOf(c, i) & 0x80008000u) << "word " << i;
  }
}

TEST_P(F2mFieldEdges, ClearBitsAbove) {
  const int m = M();
  const int W = this->W();
  const std::vector<uint32_t> ones(W, 0xFFFFFFFFu);
  std::vector<uint32_t> a = ones;
  // A bound beyond degree m is expected to leave the words untouched, even the bits above it. The
  // helper widens the vector to the storage size, so it is cut back to W before each comparison.
  GetParam().clearBitsAbove(a, m + 1);
  a.resize(W);
  EXPECT_EQ(ones, a);
  GetParam().clearBitsAbove(a, m - 1);
  a.resize(W);
  EXPECT_EQ(Pow2(m) - 1, FromWords(a));  // degree m - 1, m bits set
  a = ones;
  // Bit 31 is the last of word 0: that word stays whole and the later ones become zero.
  GetParam().clearBitsAbove(a, 31);
  a.resize(W);
  EXPECT_EQ(0xFFFFFFFFu, FromWords(a));
}

// The 163-bit field, the same under both standards.
TEST(F2mField163, ModulusWordsAndBitLength) {
  // 0xC9 is x^7 + x^6 + x^3 + 1, and the 8 in word 5 is bit 5 * 32 + 3 = 163. Word 6 is the spare
  // one.
  const uint32_t expected[7] = {0xC9, 0, 0, 0, 0, 8, 0};
  std::shared_ptr<IField<163, TBigPoly<163>>> fields[3];
  ASSERT_EQ(kOk, (CreateF2mField<163, 0>(expected, fields[0])));
  ASSERT_EQ(kOk, (CreateF2mField<163, 1>(expected, fields[1])));
  ASSERT_EQ(kOk, (CreateF2mField<163, 255>(expected, fields[2])));
  for (const auto& field : fields) {
    EXPECT_EQ(164, field->GetBitLength());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], (*field->GetModulus())[i]);
    TBigPoly<163> r;
    field->ShiftLeft1(Monomial<163>(162), r);
    EXPECT_TRUE(SameElement(Small<163>(0xC9), r));
    field->ShiftLeft1(Monomial<163>(161), r);
    EXPECT_TRUE(SameElement(Monomial<163>(162), r));
  }
  // The two standards' 163-bit fields agree operation by operation.
  const TBigPoly<163> a = RandomElement<163>(), b = RandomElement<163>();
  TBigPoly<163> r0, r1;
  fields[0]->Mul(a, b, r0);
  fields[1]->Mul(a, b, r1);
  EXPECT_TRUE(SameElement(r0, r1));
  fields[0]->Inverse(a, r0);
  fields[1]->Inverse(a, r1);
  EXPECT_TRUE(SameElement(r0, r1));
  EXPECT_EQ(fields[0]->Trace(a), fields[1]->Trace(a));
}

// A field is allocated on a 16-byte boundary and may be released through
// either of its bases: the field interface or its reducer.
TEST(F2mField163, AlignedAndReleasedThroughEitherBase) {
  using Field = TF2mFieldOf<163, 255>;
  const uint32_t f[7] = {0xC9, 0, 0, 0, 0, 8, 0};
  Field* viaField = new Field(f);
  ASSERT_NE(nullptr, viaField);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(viaField) % 16);
  IField<163, TBigPoly<163>>* asField = viaField;
  // Deleting through a base pointer relies on that base having a virtual destructor, so that the
  // whole object is destroyed and released.
  delete asField;
  IReducer<163, TBigPoly<163>>* asReducer = new TF2mFieldOf<163, 0>();
  ASSERT_NE(nullptr, asReducer);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(asReducer) % 16);
  // x is zeroed because Reduce takes a double-length value; r is only written.
  TBigPoly<163> x{}, r;
  x[5] = 8;  // x^163
  asReducer->Reduce(x, r);
  EXPECT_TRUE(SameElement(Small<163>(0xC9), r));
  delete asReducer;
}

}  // namespace
}  // namespace cryptolib::f2m::test
