// Every binary field type set beside OpenSSL's GF(2^m) arithmetic on random
// elements: products, squares, inverses, square roots, powers, long shifts,
// reduction of whole double-length values, and the trace and half-trace
// against OpenSSL's quadratic solver.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include "cryptolib/f2m/field_slots.h"

namespace cryptolib::f2m::test {
namespace {

// Runs one binary field at a time through RingSlots and computes every expected value in OpenSSL
// from the same operands. Operands enter named slots through Set, an operation writes its result
// to another slot or over an operand, and Get brings it back as an mpz_class to compare with
// FromBn. Within a round the result in R is first checked against OpenSSL; commuted, aliased or
// alternative calls are then compared with R, so that order matters.
class F2mFieldOracle : public ::testing::TestWithParam<F2mFieldCase> {
 protected:
  void SetUp() override {
    field_ = GetParam().Make();
    ASSERT_NE(nullptr, field_);
    poly_ = GetParam().polynomial;
    ctx_.reset(BN_CTX_new());
  }

  // OpenSSL's _arr functions take f as falling exponents ended by -1, for example 163, 7, 6, 3, 0,
  // -1.
  const int* P() const { return poly_.Arr(); }
  int M() const { return GetParam().m; }

  std::unique_ptr<RingSlots> field_;
  Gf2mPolynomial poly_;
  BnCtxPtr ctx_;
};

INSTANTIATE_TEST_SUITE_P(Fields, F2mFieldOracle, ::testing::ValuesIn(F2mFieldCases()), F2mFieldCaseName);

TEST_P(F2mFieldOracle, MulAndMulWord) {
  const int m = M();
  RingSlots& F = *field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 40; ++round) {
    mpz_class a = RandomPoly(m), b = RandomPoly(m);
    if (round == 0) a = b = Pow2(m) - 1;  // every bit below x^m set
    F.Set(A, a);
    F.Set(B, b);
    F.Mul(A, B, R);
    ASSERT_EQ(1, BN_GF2m_mod_mul_arr(want.get(), ToBn(a).get(), ToBn(b).get(), P(), ctx_.get()));
    ASSERT_EQ(FromBn(want.get()), F.Get(R)) << "round " << round;
    F.Mul(B, A, T);
    EXPECT_EQ(F.Get(R), F.Get(T));
    // The product overwrites its own first factor here, while A stays intact for MulWord below.
    F.Copy(A, T);
    F.Mul(T, B, T);
    EXPECT_EQ(F.Get(R), F.Get(T));

    // Round 1 multiplies by x^31 alone, the highest term a word can hold.
    const uint32_t w = round == 1 ? 0x80000000u : WordOf(b, 0);
    F.MulWord(A, w, R);
    ASSERT_EQ(1, BN_GF2m_mod_mul_arr(want.get(), ToBn(a).get(), ToBn(w).get(), P(), ctx_.get()));
    EXPECT_EQ(FromBn(want.get()), F.Get(R)) << "word " << w;
  }
}

TEST_P(F2mFieldOracle, SqrAndSqrt) {
  const int m = M();
  RingSlots& F = *field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 30; ++round) {
    // The square of x^(m-1) is x^(2m-2), the highest degree a product can reach: x^324 for m =
    // 163.
    const mpz_class a = round == 0 ? Pow2(m - 1) : RandomPoly(m);
    F.Set(A, a);
    F.Sqr(A, R);
    ASSERT_EQ(1, BN_GF2m_mod_sqr_arr(want.get(), ToBn(a).get(), P(), ctx_.get()));
    ASSERT_EQ(FromBn(want.get()), F.Get(R)) << "round " << round;
    F.Mul(A, A, T);
    EXPECT_EQ(F.Get(R), F.Get(T));
    // Squaring is one-to-one in GF(2^m), so the root is unique and can be compared directly.
    if (round < 4) {
      EXPECT_TRUE(F.Sqrt(A, T));
      ASSERT_EQ(1, BN_GF2m_mod_sqrt_arr(want.get(), ToBn(a).get(), P(), ctx_.get()));
      EXPECT_EQ(FromBn(want.get()), F.Get(T));
    }
  }
}

TEST_P(F2mFieldOracle, Inverse) {
  const int m = M();
  RingSlots& F = *field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 20; ++round) {
    const mpz_class a = round == 0 ? Pow2(m - 1) : RandomPoly(m);
    // Zero has no inverse, and OpenSSL reports an error for it, which would trip the assertion
    // below.
    if (a == 0) continue;
    F.Set(A, a);
    F.Inverse(A, R);
    ASSERT_EQ(1, BN_GF2m_mod_inv_arr(want.get(), ToBn(a).get(), P(), ctx_.get()));
    ASSERT_EQ(FromBn(want.get()), F.Get(R)) << "round " << round;
    F.Copy(A, T);
    F.Inverse(T, T);
    EXPECT_EQ(F.Get(R), F.Get(T));
    F.Inverse(R, B);
    EXPECT_EQ(a, F.Get(B));
  }
}

TEST_P(F2mFieldOracle, PowAndPowWord) {
  const int m = M();
  RingSlots& F = *field_;
  BnPtr want(BN_new());
  for (int round = 0; round < 4; ++round) {
    const mpz_class a = RandomPoly(m);
    const std::vector<uint32_t> ew = RandomWords(F.Words());  // the spare word counts too
    const mpz_class e = FromWords(ew);
    // The exponent is a plain integer, not reduced modulo f, so it may have more than m bits.
    F.Set(A, a);
    F.Pow(A, e, R);
    ASSERT_EQ(1, BN_GF2m_mod_exp_arr(want.get(), ToBn(a).get(), ToBn(e).get(), P(), ctx_.get()));
    EXPECT_EQ(FromBn(want.get()), F.Get(R)) << "round " << round;
    F.Set(T, e);  // the result in the exponent's storage
    // Fails if the exponent is overwritten before its last bit has been used.
    F.PowByElement(A, T, T);
    EXPECT_EQ(F.Get(R), F.Get(T));

    const uint32_t w = ew[0];
    F.PowWord(A, w, R);
    ASSERT_EQ(1, BN_GF2m_mod_exp_arr(want.get(), ToBn(a).get(), ToBn(w).get(), P(), ctx_.get()));
    EXPECT_EQ(FromBn(want.get()), F.Get(R)) << "word exponent " << w;
    F.Pow(A, w, T);
    EXPECT_EQ(F.Get(R), F.Get(T));
  }
}

// OpenSSL solves z^2 + z = u exactly when Tr(u) = 0; for odd m the
// half-trace is one of the two roots z, z + 1.
TEST_P(F2mFieldOracle, TraceAndHalfTraceAgainstQuadraticSolver) {
  const int m = M();
  RingSlots& F = *field_;
  BnPtr z(BN_new());
  int solvable = 0;
  for (int round = 0; round < 12; ++round) {
    F.Set(A, RandomPoly(m));
    if (round % 2 == 1) {  // z^2 + z always has trace 0
      F.Sqr(A, T);
      // The second argument is the destination, so A becomes A^2 + A.
      F.AddInPlace(T, A);
    }
    const mpz_class u = F.Get(A);
    const int solved = BN_GF2m_mod_solve_quad_arr(z.get(), ToBn(u).get(), P(), ctx_.get());
    // An unsolvable u leaves an entry in OpenSSL's error queue, which must not reach later calls.
    ERR_clear_error();
    ASSERT_EQ(solved == 1 ? 0 : 1, F.Trace(A)) << "round " << round;
    if (solved != 1) continue;
    ++solvable;
    if (m % 2 == 0) continue;
    F.HalfTrace(A, R);
    const mpz_class root = FromBn(z.get());
    const mpz_class h = F.Get(R);
    // Addition is XOR, so root ^ 1 is z + 1; the solver may return either root.
    EXPECT_TRUE(h == root || h == (root ^ 1));
  }
  // The odd rounds are solvable by construction, so a zero count means the half of the test behind
  // the continue never ran.
  EXPECT_GT(solvable, 0);
}

TEST_P(F2mFieldOracle, ShiftLeftAndReduce) {
  const int m = M();
  RingSlots& F = *field_;
  const int W = F.Words();
  BnPtr shifted(BN_new()), want(BN_new());
  // The counts cover no shift, both sides of a word edge, the degree itself, and shifts longer
  // than an element's whole storage.
  const uint32_t counts[] = {0, 1, 31, 32, 33, static_cast<uint32_t>(m - 1), static_cast<uint32_t>(m),
                             static_cast<uint32_t>(32 * W), static_cast<uint32_t>(32 * W + 5), 1000, 5000};
  for (uint32_t n : counts) {
    const mpz_class a = RandomPoly(m);
    F.Set(A, a);
    F.ShiftLeft(A, n, R);
    // The expected value is the full unreduced shift, reduced once at the end.
    ASSERT_EQ(1, BN_lshift(shifted.get(), ToBn(a).get(), static_cast<int>(n)));
    ASSERT_EQ(1, BN_GF2m_mod_arr(want.get(), shifted.get(), P()));
    EXPECT_EQ(FromBn(want.get()), F.Get(R)) << "n = " << n;
  }
  // Whole double-length values, every word random.
  for (int round = 0; round < 10; ++round) {
    // These values go beyond degree 2m - 2, so the reducer must also fold high words that no
    // product fills.
    const mpz_class x = FromWords(RandomWords(F.DoubleWords()));
    F.Set(T, x);
    F.Reduce(T, R);
    ASSERT_EQ(1, BN_GF2m_mod_arr(want.get(), ToBn(x).get(), P()));
    EXPECT_EQ(FromBn(want.get()), F.Get(R));
    F.Reduce(T, T);  // in place
    EXPECT_EQ(F.Get(R), F.Get(T));
  }
}

}  // namespace
}  // namespace cryptolib::f2m::test
