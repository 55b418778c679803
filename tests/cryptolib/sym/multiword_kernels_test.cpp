// The number kernels at the widths of the MAC-mode fields: five and six words
// (2^130 - 5), nine (256-bit values) and 17 (512-bit values), against GMP.
#include <gtest/gtest.h>

#include <random>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/gmp_oracle.h"
#include "cryptolib/f2m/big_poly.h"

namespace {

using cryptolib::test::FromMpz;
using cryptolib::test::PowerOfTwo;
using cryptolib::test::ToMpz;
using Words = cryptolib::test::Words;
using Six = cryptolib::TBigNum<160>;     // six words
using Five = cryptolib::TLargeNum<160>;  // products of five value words

// TBigNum holds one word beyond its nominal bits, 160 / 32 + 1 = 6, while kValueWords counts the
// five value words alone. The literal buffer sizes in both tests rest on these counts.
static_assert(Six::kWords == 6 && Five::kValueWords == 5);
static_assert(cryptolib::TBigNum<256>::kWords == 9 && cryptolib::TBigNum<512>::kWords == 17);

TEST(MacFieldKernels, EdgeCases) {
  // Shift right by 40: word i from words i+1 and i+2, word 4 = word 5 >> 8, word 5 zero.
  Words src = {0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514}, dst(6);
  Six::ShiftRight(dst.data(), 40, src.data());
  EXPECT_EQ(ToMpz(dst), ToMpz(src) >> 40);
  EXPECT_EQ(dst[4], 0x17161514u >> 8);
  EXPECT_EQ(dst[5], 0u);
  // A shift by a whole word leaves no bit part, an edge of its own: in C++ a 32-bit word can't be
  // shifted by the complementary 32. The top word 0x17161514 falls out.
  Six::ShiftLeft(dst.data(), 32, src.data());
  EXPECT_EQ(dst, (Words{0, 0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c, 0x13121110}));
  // 2^192 - 1 plus 1: the carry out of the top word is dropped.
  Words ones(6, 0xFFFFFFFF), one = {1, 0, 0, 0, 0, 0};
  Six::AddAssign(ones.data(), one.data());
  EXPECT_EQ(ones, Words(6, 0));
  Words a = {5, 6, 7, 8, 0, 0}, diff(6);
  // Equal operands are the boundary of the borrow: none arises, and the return expected here is
  // 0xFF, not 0 or 1.
  EXPECT_EQ(Six::Sub(diff.data(), a.data(), a.data()), 0xFF);
  EXPECT_EQ(diff, Words(6, 0));
  // All-ones five-word operands: 2^320 - 2^161 + 1, word 10 zero.
  Words x(12, 0), product(12, 0xEE);
  for (int i = 0; i < 5; ++i) x[i] = 0xFFFFFFFF;
  Five::Mul(product.data(), x.data(), x.data());
  EXPECT_EQ(ToMpz(product.data(), 10), PowerOfTwo(320) - PowerOfTwo(161) + 1);
  // The buffer started as 0xEE in every word, so a zero here shows that Mul writes one word past
  // the ten of the product.
  EXPECT_EQ(product[10], 0u);
  // Remainders, 2^150 mod 2^130 - 5 = 5 * 2^20.
  const mpz_class p = PowerOfTwo(130) - 5;
  // A value equal to the modulus must give 0, not the modulus, and a smaller one must come back
  // unchanged. In the last case 2^150 = 2^130 * 2^20, and 2^130 leaves 5.
  const struct {
    mpz_class value, modulus, expected;
  } mods[] = {{7, 7, 0}, {5, 7, 5}, {PowerOfTwo(150), p, mpz_class(5) * PowerOfTwo(20)}};
  for (const auto& m : mods) {
    Words v = FromMpz(m.value, 6), mod = FromMpz(m.modulus, 6), r(6);
    Six::Mod(v.data(), mod.data(), r.data());
    EXPECT_EQ(ToMpz(r), m.expected);
  }
}

TEST(MacFieldKernels, RandomOperandsMatchGmp) {
  std::mt19937 rng(static_cast<uint32_t>(vytest::SeedFor(1305)));
  const auto words = [&](int n) {
    Words w(static_cast<size_t>(n));
    // About a quarter of the words are all ones, which makes long carry chains far more frequent
    // than uniform words would.
    for (auto& v : w) v = (rng() & 3) == 0 ? 0xFFFFFFFF : rng();
    return w;
  };
  for (int round = 0; round < 200; ++round) {
    Words a = words(5), b = words(5), dst(12, 0xEE);
    a.resize(12, 0);
    b.resize(12, 0);
    Five::Mul(dst.data(), a.data(), b.data());
    EXPECT_EQ(ToMpz(dst.data(), 10), ToMpz(a.data(), 5) * ToMpz(b.data(), 5));
    Five::Sqr(dst.data(), a.data());
    EXPECT_EQ(ToMpz(dst.data(), 10), ToMpz(a.data(), 5) * ToMpz(a.data(), 5));
    const uint32_t w = rng();
    Five::MulWord(dst.data(), a.data(), w);
    EXPECT_EQ(ToMpz(dst.data(), 6), ToMpz(a.data(), 5) * w);
    // Five words times one fit in six. Word 6 still holds part of the square from the call before,
    // so MulWord itself has to clear it.
    EXPECT_EQ(dst[6], 0u);

    Words s6 = words(6), d6(6);
    // The range 0 to 191 takes in zero and whole-word shifts but stays below the 192 bits of six
    // words.
    const unsigned k = rng() % 192;
    Six::ShiftLeft(d6.data(), k, s6.data());
    EXPECT_EQ(ToMpz(d6), (ToMpz(s6) << k) % PowerOfTwo(192));
    Six::ShiftRight(d6.data(), k, s6.data());
    EXPECT_EQ(ToMpz(d6), ToMpz(s6) >> k);
    Six::ShiftRight1(d6.data(), s6.data());
    EXPECT_EQ(ToMpz(d6), ToMpz(s6) >> 1);

    Words s9 = words(9), d9(9);
    cryptolib::TBigNum<256>::ShiftLeft1(d9.data(), s9.data());
    // The modulus is 2^288, not 2^256: the ninth word is filled too, and only its top bit is lost.
    EXPECT_EQ(ToMpz(d9), (ToMpz(s9) << 1) % PowerOfTwo(288));
    Words s17 = words(17), d17(17), t17 = words(17);
    cryptolib::TBigNum<512>::ShiftLeft1(d17.data(), s17.data());
    EXPECT_EQ(ToMpz(d17), (ToMpz(s17) << 1) % PowerOfTwo(544));
    cryptolib::TBigNum<512>::ShiftRight1(d17.data(), s17.data());
    EXPECT_EQ(ToMpz(d17), ToMpz(s17) >> 1);
    // AddAssign overwrites its first operand, so a copy keeps s17 for the expected value.
    // Polynomial addition over GF(2) has no carries, hence the XOR.
    Words x17 = s17;
    cryptolib::TBigPoly<512>::AddAssign(x17.data(), t17.data());
    EXPECT_EQ(ToMpz(x17), ToMpz(s17) ^ ToMpz(t17));
  }
}

}  // namespace
