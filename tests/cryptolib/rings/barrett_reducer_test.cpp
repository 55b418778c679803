// Barrett reducers against GMP: the constant mu = floor(b^(2k) / m), the
// published constants, and reduction on random and edge inputs for every
// modulus length, in all three schedules.
#include <gtest/gtest.h>

#include <memory>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "tests/support/omp_team.h"
#include "cryptolib/rings/gmp_numbers.h"

namespace cryptolib::test {
namespace {

struct Constants {
  int32_t topBit;
  int32_t bitLength;
  int32_t k;
  mpz_class mu;
};

template <int N>
Constants ConstantsOf(const mpz_class& m) {
  TBarrettReducer<N, TBigNum<N>> red(Make<TBigNum<N>>(m));
  EXPECT_EQ(red.kMinus1, red.k - 1);
  EXPECT_EQ(red.kPlus1, red.k + 1);
  // Only the low words of the constant may be set.
  EXPECT_EQ(Value(red.mu, TBigNum<N>::kDoubleWords), Value(red.mu, TBigNum<N>::kWords + 1));
  return {red.topBit, red.bitLength, red.k, Value(red.mu, TBigNum<N>::kDoubleWords)};
}

TEST(BarrettConstants, PublishedValues) {
  const mpz_class p192 = Pow2(192) - Pow2(64) - 1;
  const mpz_class p521 = Pow2(521) - 1;
  const mpz_class p256 = Pow2(256) - Pow2(224) + Pow2(192) + Pow2(96) - 1;
  struct Row {
    const char* name;
    Constants got;
    Constants want;
  } rows[] = {
      {"m = 1", ConstantsOf<256>(1), {0, 1, 1, Pow2(64)}},
      {"m = 2^33 - 1", ConstantsOf<256>(Pow2(33) - 1), {32, 33, 2, Pow2(95) + Pow2(62) + Pow2(29)}},
      {"P-521 in 521 bits", ConstantsOf<521>(p521), {520, 521, 17, Pow2(567) + Pow2(46)}},
      {"P-192 in 283 bits", ConstantsOf<283>(p192), {191, 192, 6, Pow2(192) + Pow2(64) + 1}},
      {"P-256 in 256 bits", ConstantsOf<256>(p256), {255, 256, 8, Pow2(512) / p256}},
      {"257-bit modulus in 283 bits", ConstantsOf<283>(Pow2(256) + 297), {256, 257, 9, Pow2(576) / (Pow2(256) + 297)}},
      {"m = b^2 in 128 bits", ConstantsOf<128>(Pow2(64)), {64, 65, 3, Pow2(128)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got.topBit, row.want.topBit);
    EXPECT_EQ(row.got.bitLength, row.want.bitLength);
    EXPECT_EQ(row.got.k, row.want.k);
    EXPECT_EQ(row.got.mu, row.want.mu);
  }
}

// x mod m through the reducer R for a double-length x.
template <class R, class T>
mpz_class ReduceValue(const R& red, const mpz_class& x) {
  T in = Make<T>(x);
  T out;
  std::memset(&out, 0xA5, sizeof out);
  red.Reduce(in, out);
  return Value(out);
}

// Every modulus length from 1 bit up, random inputs below m^2 and the edge
// rows: 0, below m, m, m^2 - 1, (m - 1)^2, and a value wider than m^2.
template <class R, int N, class T>
void CheckEveryLength(uint64_t seed, unsigned step) {
  RandomNumbers rnd(seed);
  constexpr int kDouble = T::kDoubleWords;
  for (unsigned bits = 1; bits <= 32u * T::kValueWords; bits += (bits < 70 ? 1 : step)) {
    const mpz_class m = rnd.Bits(bits);
    auto red = std::unique_ptr<R>(new R(Make<T>(m)));
    ASSERT_TRUE(red);
    ASSERT_TRUE(red->IsUsable());
    const int k = static_cast<int>((bits + 31) / 32);
    ASSERT_EQ(red->k, k) << bits;
    ASSERT_EQ(Value(red->mu, kDouble), Pow2(64u * k) / m) << "bits " << bits;
    const mpz_class edges[] = {0, m - 1, m, m * m - 1, (m - 1) * (m - 1), rnd.Below(m * m), rnd.Below(m * m),
                               rnd.Below(Pow2(32u * (kDouble)))};
    for (const mpz_class& x : edges) {
      ASSERT_EQ((ReduceValue<R, T>(*red, x)), x % m) << "bits " << bits << " x " << x.get_str(16);
    }
  }
}

TEST(BarrettReduce, EveryModulusLengthFieldSizes) {
  CheckEveryLength<TBarrettReducer<160, TBigNum<160>>, 160, TBigNum<160>>(1, 1);
  CheckEveryLength<TBarrettReducer<255, TBigNum<255>>, 255, TBigNum<255>>(2, 1);
  CheckEveryLength<TBarrettReducer<521, TBigNum<521>>, 521, TBigNum<521>>(3, 3);
  CheckEveryLength<TBarrettReducer<768, TBigNum<768>>, 768, TBigNum<768>>(4, 7);
}

TEST(BarrettReduce, EveryModulusLengthRingBackEnds) {
  CheckEveryLength<TBarrettReducer<1024, TLargeNum<1024>>, 1024, TLargeNum<1024>>(5, 13);
  for (int threads : {1, 3}) {
    const TeamSizeGuard team(threads);
    CheckEveryLength<TBarrettReducer2x<1024, TLargeNum2x<1024>>, 1024, TLargeNum2x<1024>>(6, 37);
    CheckEveryLength<TBarrettReducerMx<1024, TLargeNumMx<1024>>, 1024, TLargeNumMx<1024>>(7, 37);
    CheckEveryLength<TBarrettReducer2x<512, TLargeNum<512>>, 512, TLargeNum<512>>(8, 29);
  }
  const TeamSizeGuard team(2);
  CheckEveryLength<TBarrettReducerMx<4096, TLargeNumMx<4096>>, 4096, TLargeNumMx<4096>>(9, 997);
}

// Moduli whose top bits are all ones make the quotient estimate fall two
// short; a cut of the difference to L + 1 bits would then lose a bit.
TEST(BarrettReduce, ModuliWithLeadingOnes) {
  RandomNumbers rnd(10);
  for (unsigned words = 3; words <= 8; ++words) {
    for (unsigned ones = 48; ones <= 32 * words; ones += 16) {
      const unsigned bits = 32 * words;
      const mpz_class m = Pow2(bits) - 1 - (rnd.Below(Pow2(bits - ones)) | 1);
      TBarrettReducer<256, TBigNum<256>> red(Make<TBigNum<256>>(m));
      for (int i = 0; i < 200; ++i) {
        const mpz_class x = m * m - 1 - rnd.Below(m);
        ASSERT_EQ((ReduceValue<decltype(red), TBigNum<256>>(red, x)), x % m) << m.get_str(16);
      }
    }
  }
}

// Many inputs below m^2 for moduli of one to eight words, dense and with long
// runs of equal bits: the quotient estimate may fall up to three short.
TEST(BarrettReduce, RandomInputsBelowSquare) {
  using T = TBigNum<256>;
  RandomNumbers rnd(12);
  for (unsigned bits = 1; bits <= 256; bits += 5) {
    for (int shape = 0; shape < 2; ++shape) {
      const mpz_class m = shape == 0 ? rnd.Bits(bits) : rnd.SparseBits(bits);
      TBarrettReducer<256, T> red(Make<T>(m));
      for (int i = 0; i < 300; ++i) {
        const mpz_class x = i % 2 == 0 ? rnd.Below(m * m) : mpz_class(m * m - 1 - rnd.Below(m * m / 1024 + 1));
        ASSERT_EQ((ReduceValue<decltype(red), T>(red, x)), x % m) << m.get_str(16) << " " << x.get_str(16);
      }
    }
  }
}

TEST(BarrettReduce, PowerOfWordBaseKeepsWholeConstant) {
  for (unsigned k = 1; k <= 8; ++k) {
    const mpz_class m = Pow2(32 * (k - 1));
    TBarrettReducer<256, TBigNum<256>> red(Make<TBigNum<256>>(m));
    EXPECT_EQ(Value(red.mu, TBigNum<256>::kDoubleWords), Pow2(32 * (k + 1)));
    const mpz_class x = (m - 1) * (m - 1) + (m > 1 ? mpz_class(m / 2) : mpz_class(0));
    EXPECT_EQ((ReduceValue<decltype(red), TBigNum<256>>(red, x)), x % m) << k;
  }
}

// The same input and reducer data give the same words in every schedule and
// for any team size; the result may overwrite the input.
TEST(BarrettReduce, SchedulesAgreeInPlace) {
  using T = TLargeNum<2048>;
  RandomNumbers rnd(11);
  const mpz_class m = rnd.OddBits(2040);
  TBarrettReducer<2048, T> single(Make<T>(m));
  TBarrettReducer2x<2048, T> sections(Make<T>(m));
  TBarrettReducerMx<2048, T> team(Make<T>(m));
  for (int threads : {1, 2, 3}) {
    const TeamSizeGuard teamSize(threads);
    for (int i = 0; i < 20; ++i) {
      const mpz_class x = rnd.Below(m * m);
      T a = Make<T>(x), b = Make<T>(x), c = Make<T>(x);
      single.Reduce(a, a);
      sections.Reduce(b, b);
      team.Reduce(c, c);
      ASSERT_EQ(Value(a), x % m);
      ASSERT_EQ(0, std::memcmp(a.w, b.w, sizeof(uint32_t) * T::kWords));
      ASSERT_EQ(0, std::memcmp(a.w, c.w, sizeof(uint32_t) * T::kWords));
    }
  }
}

// A zero modulus, or one wider than N bits, is refused: construction ends at
// once and reduction leaves zero.
TEST(BarrettReduce, RefusesZeroAndOversizedModulus) {
  using T = TBigNum<256>;
  const mpz_class moduli[] = {0, Pow2(256), Pow2(256) + 12345};
  for (const mpz_class& m : moduli) {
    std::unique_ptr<IReducer<256, T>> red(new TBarrettReducer<256, T>(Make<T>(m)));
    EXPECT_FALSE((static_cast<TBarrettReducer<256, T>*>(red.get())->IsUsable()));
    T x = Make<T>(Pow2(300) + 7);
    T r = Make<T>(99);
    red->Reduce(x, r);
    EXPECT_EQ(Value(r), 0);
  }
}

TEST(BarrettReduce, AllocatedAlignedAndReleasedThroughInterface) {
  using T = TLargeNumMx<8192>;
  for (int i = 0; i < 4; ++i) {
    IReducer<8192, T>* red = new TBarrettReducerMx<8192, T>(Make<T>(Pow2(8191) + 2 * i + 1));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(red) % 16, 0u);
    delete red;
  }
}

}  // namespace
}  // namespace cryptolib::test
