// Double-length division and single-length remainders against GMP, with the
// rows that exercise the realignment of the shifted divisor.
#include <gtest/gtest.h>

#include <type_traits>

#include "cryptolib/bignum/big_num.h"
#include "tests/cryptolib/bignum/gmp_oracle.h"

namespace cryptolib::test {
namespace {

// Wraps a bit width in a type, because a typed suite is instantiated over types; a test body reads
// the number back through TypeParam::value.
template <int N>
using Size = std::integral_constant<int, N>;

template <typename T>
class DivisionTest : public ::testing::Test {};

using RingSizes = ::testing::Types<Size<256>, Size<512>, Size<768>, Size<1024>, Size<1536>, Size<2048>, Size<3072>,
                                   Size<3584>, Size<3840>, Size<4096>, Size<7168>, Size<7680>, Size<8192>,
                                   Size<15360>, Size<16384>>;
TYPED_TEST_SUITE(DivisionTest, RingSizes);

// Checks DivDouble and ModDouble for one pair X, M against GMP's quotient and remainder, first
// into separate buffers, then in place. X has to fit kDoubleWords words and M kWords words.
template <int N>
void ExpectDivision(const mpz_class& X, const mpz_class& M) {
  using Num = TBigNum<N>;
  constexpr int W = Num::kWords;
  constexpr int D = Num::kDoubleWords;
  const Words x = FromMpz(X, D), m = FromMpz(M, W);
  // The fill pattern makes a word that the division leaves unwritten, such as a high zero word of
  // a short quotient, show up in the comparison.
  Words q(D, 0xA5A5A5A5u), r(W, 0xA5A5A5A5u);
  Num::DivDouble(x.data(), m.data(), q.data());
  Num::ModDouble(x.data(), m.data(), r.data());
  // GMP traps on division by zero, so a zero M must not reach it; the result expected of the
  // library there is quotient 0 and remainder 0.
  const mpz_class wantQ = M == 0 ? mpz_class(0) : mpz_class(X / M);
  const mpz_class wantR = M == 0 ? mpz_class(0) : mpz_class(X % M);
  EXPECT_EQ(q, FromMpz(wantQ, D));
  EXPECT_EQ(r, FromMpz(wantR, W));
  // Results written over the dividend.
  Words inPlace = x;
  Num::DivDouble(inPlace.data(), m.data(), inPlace.data());
  EXPECT_EQ(inPlace, FromMpz(wantQ, D));
  inPlace = x;
  Num::ModDouble(inPlace.data(), m.data(), inPlace.data());
  // The remainder takes W words, so only that part of the double-length buffer is compared.
  EXPECT_EQ(Words(inPlace.begin(), inPlace.begin() + W), FromMpz(wantR, W));
}

TYPED_TEST(DivisionTest, RandomDividendsMatchGmp) {
  constexpr int N = TypeParam::value;
  constexpr int W = TBigNum<N>::kWords;
  constexpr int D = TBigNum<N>::kDoubleWords;
  OperandSource source(N);
  // Two rounds still cover both kinds of divisor, since round 0 takes the full-size one and round
  // 1 a random length.
  const int rounds = N <= 2048 ? 8 : 2;
  for (int round = 0; round < rounds; ++round) {
    const mpz_class X = ToMpz(source.Number(D, D - 1));
    // Full-size divisors (the moduli) and short ones (long quotients).
    const int mWords = round % 2 == 0 ? W - 1 : 1 + static_cast<int>(source.Below(W - 1));
    mpz_class M = ToMpz(source.Number(W, mWords));
    // A random divisor may come out zero; that case has its own rows in EdgeDividends.
    if (M == 0) M = 3;
    ExpectDivision<N>(X, M);
  }
}

TYPED_TEST(DivisionTest, ProductReducedModuloItsModulus) {
  constexpr int N = TypeParam::value;
  constexpr int W = TBigNum<N>::kWords;
  OperandSource source(N + 1);
  Words m = source.Full(W - 1);
  m.push_back(0);
  // Word W - 2 lies just under the zero word appended above, so this bit gives M exactly 32 * (W -
  // 1) bits.
  m[W - 2] |= 0x80000000u;
  const mpz_class M = ToMpz(m);
  // With both factors below M, the quotient of a * b stays below M as well, as in a modular
  // multiplication.
  const mpz_class a = ToMpz(source.Full(W)) % M, b = ToMpz(source.Full(W)) % M;
  ExpectDivision<N>(a * b, M);
}

TYPED_TEST(DivisionTest, EdgeDividends) {
  constexpr int N = TypeParam::value;
  OperandSource source(N + 2);
  // Two words short of the full length, so that every dividend below, up to
  // M * 2^300, fits the double length even for the smallest size.
  const mpz_class M = ToMpz(source.Number(TBigNum<N>::kWords, TBigNum<N>::kValueWords - 2)) | 1;
  // Being below M, c is the exact remainder of the rows that add it. In the 32-bit row the
  // quotient is 2^100 + 2^68: once M * 2^100 is subtracted, the rest starts 100 - 68 = 32 bits
  // lower. The other two rows drop 200 - 136 = 64 and 300 - 204 = 96 bits.
  const mpz_class c = M / 3;
  struct Row {
    const char* name;
    mpz_class x, m;
  };
  const Row rows[] = {
      {"x < m", M - 1, M},
      {"x = m", M, M},
      {"x = 0", 0, M},
      {"m = 1", ToMpz(source.Full(TBigNum<N>::kDoubleWords - 1)), 1},
      {"x = m * 2^a", M << (N - 5), M},
      {"remainder drops 32 bits", (M << 100) + (M << 68) + c, M},
      {"remainder drops 64 bits", (M << 200) + (M << 136) + c, M},
      {"remainder drops 96 bits", (M << 300) + (M << 204) + c, M},
      {"zero divisor", M, 0},
      {"zero divisor, zero dividend", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectDivision<N>(row.x, row.m);
  }
}

// The Montgomery constant m' = (R * (R^-1 mod m) - 1) / m of a 2048-bit ring.
TEST(DivisionMontgomery, ConstantOfA2048BitModulus) {
  constexpr int N = 2048;
  using Num = TBigNum<N>;
  OperandSource source(2048);
  Words m = source.Full(Num::kValueWords);
  // R is a power of two, so only an odd modulus has the inverse that mpz_invert must find below.
  m[0] |= 1;
  m[Num::kValueWords - 1] |= 0x80000000u;
  m.push_back(0);
  const mpz_class M = ToMpz(m), R = PowerOfTwo(N);
  mpz_class rInv;
  ASSERT_NE(mpz_invert(rInv.get_mpz_t(), R.get_mpz_t(), M.get_mpz_t()), 0);
  // R * rInv is 1 modulo M, so this dividend is a multiple of M and the division is exact. With R
  // = 8 and M = 5, rInv is 2, the dividend 15 and m' 3; then 16 - 15 = 1, and 15 + 1 = 16 is
  // divisible by 8.
  const Words x = FromMpz(R * rInv - 1, Num::kDoubleWords);
  Words q(Num::kDoubleWords);
  Num::DivDouble(x.data(), m.data(), q.data());
  const mpz_class mPrime = ToMpz(q);
  EXPECT_EQ(R * rInv - M * mPrime, 1);
  EXPECT_EQ((M * mPrime + 1) % R, 0);
}

// Single-length remainders of the Jacobi symbol sizes and of 571 bits.
template <int N>
void ExpectMod(const mpz_class& X, const mpz_class& M) {
  constexpr int W = TBigNum<N>::kWords;
  const Words x = FromMpz(X, W), m = FromMpz(M, W);
  Words r(W, 0xA5A5A5A5u);
  TBigNum<N>::Mod(x.data(), m.data(), r.data());
  // A zero divisor is expected to give remainder 0, the same rule as in ExpectDivision.
  EXPECT_EQ(r, FromMpz(M == 0 ? mpz_class(0) : mpz_class(X % M), W));
}

TEST(SingleLengthMod, EdgeRowsAtEverySize) {
  OperandSource source(571);
  // Eight words are 256 bits, so a fits even the smallest size tested; the low bit keeps b from
  // being zero.
  const mpz_class a = ToMpz(source.Full(8)), b = ToMpz(source.Full(4)) | 1;
  struct Row {
    const char* name;
    mpz_class x, m;
  };
  const Row rows[] = {{"a < b", b - 1, b}, {"a = b", b, b},  {"b = 1", a, 1},
                      {"a = 0", 0, b},     {"b = 0", a, 0},  {"random", a, b}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectMod<256>(row.x, row.m);
    ExpectMod<384>(row.x, row.m);
    ExpectMod<512>(row.x, row.m);
    ExpectMod<768>(row.x, row.m);
    ExpectMod<571>(row.x, row.m);
  }
}

TEST(SingleLengthMod, WidthsOf571Bits) {
  OperandSource source(5710);
  // The % binds tighter than the |, so the number is first cut to 571 bits and then gets its top
  // bit, which makes its length exact. The operands below are built the same way.
  const mpz_class a571 = ToMpz(source.Full(18)) % PowerOfTwo(571) | PowerOfTwo(570);
  const mpz_class b565 = ToMpz(source.Full(18)) % PowerOfTwo(565) | PowerOfTwo(564);
  // 600 bits exceed the 576 of eighteen words, so this dividend reaches into the nineteenth.
  const mpz_class a600 = ToMpz(source.Full(19)) % PowerOfTwo(600) | PowerOfTwo(599);
  const mpz_class b100 = ToMpz(source.Full(4)) % PowerOfTwo(100) | PowerOfTwo(99);
  ExpectMod<571>(a571, b565);
  ExpectMod<571>(a600, b100);
  // Top bit of the spare word set: still the integer remainder.
  ExpectMod<571>(PowerOfTwo(607) + a600, b565);
}

}  // namespace
}  // namespace cryptolib::test
