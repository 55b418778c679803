// Prime-field square roots and the Lucas sequences behind them, against GMP:
// P-256 (p = 3 mod 4), the DSTU 9041 primes (p = 5 mod 8), the P-224 prime
// (p = 1 mod 8) in Barrett fields, and every residue of a few small primes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cryptolib/rings/exp/fp_sqrt.h"
#include "cryptolib/rings/exp/lucas.h"
#include "exp_checks.h"
#include "tests/support/vector_file.h"

namespace cryptolib::test {
namespace {

template <int N>
using Field = TFpField<N, TBarrettReducer<N, TBigNum<N>>>;

const mpz_class kP256("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 16);
const mpz_class kP224("ffffffffffffffffffffffffffffffff000000000000000000000001", 16);

// The primes of the DSTU 9041 curves in the standards file, in file order.
std::vector<mpz_class> Dstu9041Primes() {
  const vytest::VectorFile file("dstu9041-edwards.txt");
  std::vector<mpz_class> primes;
  for (const std::string& name : file.Names())
    if (file[name].count("p") != 0) primes.emplace_back(file[name].at("p"), 16);
  return primes;
}

bool IsSquare(const mpz_class& x, const mpz_class& p) {
  return x % p == 0 || mpz_jacobi(mpz_class(x % p).get_mpz_t(), p.get_mpz_t()) == 1;
}

// Squares get a root, non-squares false with r untouched, 0 and 1 themselves.
template <int N>
void CheckRoots(const Field<N>& field, const mpz_class& p, RandomNumbers& rnd, int rounds) {
  using T = TBigNum<N>;
  for (int i = 0; i < rounds; ++i) {
    const mpz_class a = rnd.Below(p);
    const mpz_class x = a * a % p;
    T r;
    ASSERT_TRUE(FieldSqrt(field, Make<T>(x), r));
    ASSERT_EQ(Value(r) * Value(r) % p, x);
    // The result may be the operand's storage.
    T inPlace = Make<T>(x);
    ASSERT_TRUE(FieldSqrt(field, inPlace, inPlace));
    ASSERT_EQ(Value(inPlace) * Value(inPlace) % p, x);

    mpz_class non = rnd.Below(p);
    while (IsSquare(non, p)) non = rnd.Below(p);
    T before = Make<T>(424242);
    ASSERT_FALSE(FieldSqrt(field, Make<T>(non), before));
    ASSERT_EQ(Value(before), 424242);
  }
  for (int v : {0, 1}) {
    T r = Make<T>(5);
    ASSERT_TRUE(FieldSqrt(field, Make<T>(v), r));
    ASSERT_EQ(Value(r), v);
  }
  // An operand at or above p counts as its residue.
  const mpz_class a = rnd.Below(p);
  T r;
  ASSERT_TRUE(FieldSqrt(field, Make<T>(p + a * a % p), r));
  ASSERT_EQ(Value(r) * Value(r) % p, a * a % p);
}

TEST(FieldSqrt, ThreeModFour) {
  ASSERT_EQ(kP256 % 4, 3);
  Field<256> field(Make<TBigNum<256>>(kP256));
  RandomNumbers rnd(81);
  CheckRoots(field, kP256, rnd, 8);
  // The root is x^((p + 1) / 4).
  const mpz_class x = rnd.Below(kP256) * rnd.Below(kP256) % kP256;
  const mpz_class square = x * x % kP256;
  TBigNum<256> r;
  ASSERT_TRUE(FieldSqrt(field, Make<TBigNum<256>>(square), r));
  EXPECT_EQ(Value(r), PowMod(square, (kP256 + 1) / 4, kP256));
}

TEST(FieldSqrt, FiveModEight) {
  const std::vector<mpz_class> primes = Dstu9041Primes();
  ASSERT_GE(primes.size(), 2u);
  RandomNumbers rnd(82);
  ASSERT_EQ(primes[0], Pow2(256) - 435);
  ASSERT_EQ(primes[0] % 8, 5);
  Field<256> f256(Make<TBigNum<256>>(primes[0]));
  CheckRoots(f256, primes[0], rnd, 8);
  // The root is x gamma (2 x gamma^2 - 1) with gamma = (2x)^((p - 5) / 8).
  const mpz_class& p = primes[0];
  const mpz_class a = rnd.Below(p);
  const mpz_class x = a * a % p;
  const mpz_class gamma = PowMod(2 * x, (p - 5) / 8, p);
  const mpz_class want = x * gamma % p * ((2 * x * gamma % p * gamma - 1) % p + p) % p;
  TBigNum<256> r;
  ASSERT_TRUE(FieldSqrt(f256, Make<TBigNum<256>>(x), r));
  EXPECT_EQ(Value(r), want);

  ASSERT_EQ(primes[1], Pow2(512) - 875);
  Field<512> f512(Make<TBigNum<512>>(primes[1]));
  CheckRoots(f512, primes[1], rnd, 4);
}

TEST(FieldSqrt, OneModEight) {
  ASSERT_EQ(kP224 % 8, 1);
  Field<224> field(Make<TBigNum<224>>(kP224));
  RandomNumbers rnd(83);
  CheckRoots(field, kP224, rnd, 8);
}

// Every residue of small primes of each class, in a wide field.
TEST(FieldSqrt, EveryResidueOfSmallPrimes) {
  using T = TBigNum<256>;
  for (int prime : {3, 5, 7, 11, 13, 17, 29, 41, 73, 97, 113}) {
    SCOPED_TRACE(prime);
    const mpz_class p = prime;
    Field<256> field(Make<T>(p));
    for (int x = 0; x < prime; ++x) {
      SCOPED_TRACE(x);
      T r = Make<T>(1000);
      const bool square = IsSquare(x, p);
      ASSERT_EQ(FieldSqrt(field, Make<T>(x), r), square);
      if (square) {
        ASSERT_EQ(Value(r) * Value(r) % p, x);
      } else {
        ASSERT_EQ(Value(r), 1000);
      }
    }
  }
}

TEST(FieldSqrt, TwoThreadsOneField) {
  Field<224> field(Make<TBigNum<224>>(kP224));
  RandomNumbers rnd(84);
  constexpr int kRounds = 16;
  mpz_class squares[2][kRounds];
  for (auto& row : squares) {
    for (auto& x : row) {
      const mpz_class a = rnd.Below(kP224);
      x = a * a % kP224;
    }
  }
  bool ok[2][kRounds] = {};
  auto work = [&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      TBigNum<224> r;
      ok[t][i] = FieldSqrt(field, Make<TBigNum<224>>(squares[t][i]), r) &&
                 Value(r) * Value(r) % kP224 == squares[t][i];
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kRounds; ++i) EXPECT_TRUE(ok[t][i]) << t << " " << i;
  }
}

// V_k and U_k by powers of the companion matrix [[P, -Q], [1, 0]]:
// (U_(k+1), U_k) = M^k (1, 0) and (V_(k+1), V_k) = M^k (P, 2).
struct LucasPair {
  mpz_class v, u;
};

LucasPair LucasByMatrix(const mpz_class& P, const mpz_class& Q, const mpz_class& k, const mpz_class& p) {
  mpz_class a = 1, b = 0, c = 0, d = 1;  // the running power, identity first
  mpz_class e = P % p, f = (p - Q % p) % p, g = 1, h = 0;
  for (size_t i = mpz_sizeinbase(k.get_mpz_t(), 2); i-- > 0;) {
    // Square the running power, then multiply by M on a set bit.
    mpz_class na = (a * a + b * c) % p, nb = (a * b + b * d) % p, nc = (c * a + d * c) % p, nd = (c * b + d * d) % p;
    a = na, b = nb, c = nc, d = nd;
    if (mpz_tstbit(k.get_mpz_t(), i)) {
      na = (a * e + b * g) % p, nb = (a * f + b * h) % p, nc = (c * e + d * g) % p, nd = (c * f + d * h) % p;
      a = na, b = nb, c = nc, d = nd;
    }
  }
  if (k == 0) a = 1, b = 0, c = 0, d = 1;
  return {(c * P + d * 2) % p, c % p};
}

template <int N>
LucasPair Lucas(const Field<N>& field, const mpz_class& P, const mpz_class& Q, const mpz_class& k) {
  using T = TBigNum<N>;
  T v, u;
  LucasSequence(field, Make<T>(P), Make<T>(Q), Make<T>(k), v, u);
  return {Value(v), Value(u)};
}

TEST(LucasSequence, PublishedRows) {
  const mpz_class& p = kP224;
  Field<224> field(Make<TBigNum<224>>(p));
  RandomNumbers rnd(91);
  for (int i = 0; i < 6; ++i) {
    const mpz_class P = rnd.Below(p), Q = rnd.Below(p);
    SCOPED_TRACE(i);
    // k = 1: (P, 1); k = 3: (P^3 - 3PQ, P^2 - Q).
    LucasPair one = Lucas(field, P, Q, 1);
    EXPECT_EQ(one.v, P);
    EXPECT_EQ(one.u, 1);
    LucasPair three = Lucas(field, P, Q, 3);
    EXPECT_EQ(three.v, ((P * P * P - 3 * P * Q) % p + p) % p);
    EXPECT_EQ(three.u, ((P * P - Q) % p + p) % p);
    // Odd, even and zero indices against the companion matrix, and
    // V^2 - (P^2 - 4Q) U^2 = 4 Q^k.
    const mpz_class indices[] = {0, 2, 12, mpz_class(rnd.Bits(224) | 1), mpz_class(rnd.Bits(200) << 7)};
    for (const mpz_class& k : indices) {
      SCOPED_TRACE(Hex(k));
      const LucasPair got = Lucas(field, P, Q, k);
      const LucasPair want = LucasByMatrix(P, Q, k, p);
      EXPECT_EQ(got.v, want.v);
      EXPECT_EQ(got.u, want.u);
      const mpz_class lhs = ((got.v * got.v - (P * P - 4 * Q) * got.u * got.u) % p + p) % p;
      EXPECT_EQ(lhs, 4 * PowMod(Q, k, p) % p);
    }
  }
  // k = (p + 1) / 2 with Q = g a square: U = 0 and (V/2)^2 = g when P^2 - 4g
  // is not a square; U = +-1 when it is a nonzero square; U = (p +- 1)/2
  // when P^2 = 4g.
  const mpz_class k = (p + 1) / 2;
  const mpz_class s = rnd.Below(p), g = s * s % p;
  int seen[2] = {0, 0};
  for (int i = 0; i < 40; ++i) {
    const mpz_class P = rnd.Below(p);
    const mpz_class disc = ((P * P - 4 * g) % p + p) % p;
    const LucasPair got = Lucas(field, P, g, k);
    if (disc != 0 && !IsSquare(disc, p)) {
      ++seen[0];
      EXPECT_EQ(got.u, 0);
      const mpz_class half = got.v % 2 == 0 ? mpz_class(got.v / 2) : mpz_class((got.v + p) / 2);
      EXPECT_EQ(half * half % p, g);
    } else if (disc != 0) {
      ++seen[1];
      EXPECT_TRUE(got.u == 1 || got.u == p - 1);
    }
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  const LucasPair tangent = Lucas(field, 2 * s % p, g, k);
  EXPECT_TRUE(tangent.u == (p + 1) / 2 || tangent.u == (p - 1) / 2);
}

}  // namespace
}  // namespace cryptolib::test
