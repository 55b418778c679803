// Word kernels against GMP on random operands, as a typed suite that each
// size group instantiates in its own translation unit
// (word_kernels_*_test.cpp), so that the groups compile side by side.
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

#include "cryptolib/bignum/big_num.h"
#include "tests/cryptolib/bignum/gmp_oracle.h"

namespace cryptolib::test {

// Runs the word kernels of TBigNum on operands drawn from an OperandSource and checks each result
// against GMP. A test turns its words into mpz_class values with ToMpz, repeats the operation in
// GMP and brings the answer back with FromMpz as W words, so the spare top word is compared too.
// Most kernels are also run with the result over an operand. The suite is parameterized by type: a
// size group passes a list of Size<N>, and each test reads N from TypeParam::value.
template <int N>
using Size = std::integral_constant<int, N>;

template <typename T>
class WordKernelTest : public ::testing::Test {};

TYPED_TEST_SUITE_P(WordKernelTest);

// GMP's cmp promises only the sign of its result, while the kernels are held to exactly -1, 0 or
// 1.
inline int Sign(int v) { return (v > 0) - (v < 0); }

TYPED_TEST_P(WordKernelTest, AdditionSubtractionAndComparisonMatchGmp) {
  using Num = TBigNum<TypeParam::value>;
  constexpr int W = Num::kWords;
  // Added to A - B so that the expected value never goes negative. When A >= B the total reaches
  // 2^(32W), and FromMpz has to drop that extra bit, as it drops the carry out of A + B.
  const mpz_class modulus = PowerOfTwo(32 * W);
  OperandSource source(W);
  for (int round = 0; round < 40; ++round) {
    Words a = source.Full(W);
    // Equal operands every fifth round reach the zero difference and the equal comparison. Round
    // 15 is also 1 modulo 7, so there a and b agree in all words but the top one.
    Words b = round % 5 == 0 ? a : source.Full(W);
    if (round % 7 == 1) b[W - 1] ^= 1;  // differ in the spare word only
    const mpz_class A = ToMpz(a), B = ToMpz(b);
    Words dst(W);
    Num::Add(dst.data(), a.data(), b.data());
    EXPECT_EQ(dst, FromMpz(A + B, W));
    const uint8_t noBorrow = Num::Sub(dst.data(), a.data(), b.data());
    EXPECT_EQ(dst, FromMpz(A - B + modulus, W));
    // The return value is a mask: 0xFF when nothing was borrowed, equal operands included, and 0
    // when A < B.
    EXPECT_EQ(noBorrow, A >= B ? 0xFF : 0);
    EXPECT_EQ(Num::Compare(a.data(), b.data()), Sign(cmp(A, B)));
    // The last argument is the index of the highest word compared, not a count. In round 15 only
    // word W - 1 differs, so a count of W - 1 would miss it and report equality.
    EXPECT_EQ(Num::CompareWords(a.data(), b.data(), W - 1), Sign(cmp(A, B)));

    Words inPlace = a;
    Num::AddAssign(inPlace.data(), b.data());
    EXPECT_EQ(inPlace, FromMpz(A + B, W));
    inPlace = a;
    Num::SubAssign(inPlace.data(), b.data());
    EXPECT_EQ(inPlace, FromMpz(A - B + modulus, W));
    inPlace = b;  // result over the second operand
    Num::Sub(inPlace.data(), a.data(), inPlace.data());
    EXPECT_EQ(inPlace, FromMpz(A - B + modulus, W));

    // An all-ones word every third round makes a carry or borrow out of the lowest word likely.
    const uint32_t w = round % 3 == 0 ? 0xFFFFFFFFu : source.Word();
    inPlace = a;
    Num::AddWordAssign(inPlace.data(), w);
    EXPECT_EQ(inPlace, FromMpz(A + w, W));
    inPlace = a;
    Num::SubWordAssign(inPlace.data(), w);
    EXPECT_EQ(inPlace, FromMpz(A - w + modulus, W));
  }
}

TYPED_TEST_P(WordKernelTest, ShiftsMatchGmp) {
  using Num = TBigNum<TypeParam::value>;
  constexpr int W = Num::kWords;
  constexpr uint32_t kBits = 32u * W;
  OperandSource source(W + 100);
  for (int round = 0; round < 8; ++round) {
    const Words a = source.Full(W);
    const mpz_class A = ToMpz(a);
    // The counts sit on and beside word boundaries, where the shift within a word is 0, 1 or 31,
    // and reach past the full width, where the result must be zero.
    const uint32_t counts[] = {0, 1, 31, 32, 33, 40, 63, 64, 95, kBits - 33, kBits - 32, kBits - 1, kBits,
                               kBits + 7, source.Below(kBits)};
    for (uint32_t s : counts) {
      SCOPED_TRACE(::testing::Message() << "shift " << s);
      const Words left = FromMpz(s < kBits ? mpz_class(A << s) : mpz_class(0), W);
      const Words right = FromMpz(s < kBits ? mpz_class(A >> s) : mpz_class(0), W);
      // The nonzero fill exposes words that a shift fails to write, above all those that must
      // become zero.
      Words dst(W, 0xA5A5A5A5u);
      EXPECT_EQ(Num::ShiftLeft(dst.data(), s, a.data()), dst.data());
      EXPECT_EQ(dst, left);
      Num::ShiftRight(dst.data(), s, a.data());
      EXPECT_EQ(dst, right);
      Words inPlace = a;
      // In place, the order of the words matters: a left shift working from the low word up would
      // overwrite words it still has to read, and a right shift has the opposite constraint.
      Num::ShiftLeft(inPlace.data(), s, inPlace.data());
      EXPECT_EQ(inPlace, left);
      inPlace = a;
      Num::ShiftRight(inPlace.data(), s, inPlace.data());
      EXPECT_EQ(inPlace, right);
    }
    Words one(W);
    Num::ShiftLeft1(one.data(), a.data());
    EXPECT_EQ(one, FromMpz(A << 1, W));
    Num::ShiftRight1(one.data(), a.data());
    EXPECT_EQ(one, FromMpz(A >> 1, W));
    Words inPlace = a;
    Num::ShiftLeft1(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, FromMpz(A << 1, W));
    inPlace = a;
    Num::ShiftRight1(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, FromMpz(A >> 1, W));
  }
}

TYPED_TEST_P(WordKernelTest, TopBitAndClearBitsAboveMatchGmp) {
  constexpr int N = TypeParam::value;
  using Num = TBigNum<N>;
  constexpr int W = Num::kWords;
  OperandSource source(W + 200);
  for (int round = 0; round < 20; ++round) {
    const Words a = source.Full(W);
    const mpz_class A = ToMpz(a);
    // GMP reports a size of 1 for zero, the same as for one, so zero needs its own case: -1 for 0,
    // but 1 - 1 = 0 for the number 1.
    EXPECT_EQ(Num::TopBit(a.data()), A == 0 ? -1 : static_cast<int>(mpz_sizeinbase(A.get_mpz_t(), 2)) - 1);
    const uint32_t bits[] = {0, 31, 32, 33, N - 1, N, N + 1, 32u * W, source.Below(N)};
    for (uint32_t b : bits) {
      Words cut = a;
      Num::ClearBitsAbove(cut.data(), b);
      // Bit b itself is kept, hence the remainder modulo 2^(b+1). Positions above N must change
      // nothing: for N = 256, b = 256 clears bits 257 and up, while b = 257 leaves the number
      // whole.
      const Words want = b > static_cast<uint32_t>(N) ? a : FromMpz(A % PowerOfTwo(b + 1), W);
      EXPECT_EQ(cut, want) << "bit " << b;
    }
  }
}

TYPED_TEST_P(WordKernelTest, GcdMatchesGmp) {
  using Num = TBigNum<TypeParam::value>;
  constexpr int W = Num::kWords;
  OperandSource source(W + 300);
  for (int round = 0, checked = 0; checked < 10; ++round) {
    // A common factor of a few words, a power of two now and then.
    const int factorWords = 1 + static_cast<int>(source.Below(W / 2));
    mpz_class g = ToMpz(source.Number(factorWords, factorWords));
    if (round % 3 == 0) g <<= source.Below(40);
    // Without shifts the products fit: with W = 5 and two factor words this gives (5 - 1 - 2) / 2
    // + 1 = 2, so 4 words or 128 bits. The shifts of g and B can push them over.
    const int restWords = (W - 1 - factorWords) / 2 + 1;
    const mpz_class A = g * ToMpz(source.Number(restWords, restWords));
    const mpz_class B = g * ToMpz(source.Number(restWords, restWords)) << source.Below(33);
    // Drawn again when a product outgrows the N-bit operands.
    if (mpz_sizeinbase(A.get_mpz_t(), 2) > TypeParam::value || mpz_sizeinbase(B.get_mpz_t(), 2) > TypeParam::value)
      continue;
    ++checked;
    Words a = FromMpz(A, W), b = FromMpz(B, W), r(W);
    // The cofactors may share a factor of their own, so g only divides the expected value and GMP
    // has to compute it.
    mpz_class want;
    mpz_gcd(want.get_mpz_t(), A.get_mpz_t(), B.get_mpz_t());
    Num::Gcd(r.data(), a.data(), b.data());
    EXPECT_EQ(r, FromMpz(want, W));
    Num::Gcd(a.data(), a.data(), b.data());  // over its own operand
    EXPECT_EQ(a, FromMpz(want, W));
  }
}

TYPED_TEST_P(WordKernelTest, ModAndJacobiMatchGmp) {
  using Num = TBigNum<TypeParam::value>;
  constexpr int W = Num::kWords;
  OperandSource source(W + 400);
  const int rounds = W <= 65 ? 16 : 4;
  for (int round = 0; round < rounds; ++round) {
    const Words x = source.Full(W);
    const int mWords = 1 + static_cast<int>(source.Below(W));
    Words m = source.Number(W, mWords);
    // GMP cannot divide by zero, so a zero modulus is replaced by 1.
    if (ToMpz(m) == 0) m[0] = 1;
    const mpz_class X = ToMpz(x), M = ToMpz(m);
    Words r(W);
    EXPECT_EQ(Num::Mod(x.data(), m.data(), r.data()), r.data());
    EXPECT_EQ(r, FromMpz(X % M, W));
    Words inPlace = x;
    Num::Mod(inPlace.data(), m.data(), inPlace.data());
    EXPECT_EQ(inPlace, FromMpz(X % M, W));
    inPlace = m;
    Num::Mod(x.data(), inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, FromMpz(X % M, W));

    // Jacobi symbol of a < n for an odd n below 2^(32(W-1)).
    Words n = source.Number(W, W - 1);
    // The Jacobi symbol needs an odd n. Setting the bit also keeps n from being zero in the
    // reduction below.
    n[0] |= 1;
    const mpz_class Nn = ToMpz(n);
    const mpz_class A = ToMpz(source.Full(W)) % Nn;
    const Words a = FromMpz(A, W);
    EXPECT_EQ(Num::Jacobi(a.data(), n.data()), mpz_jacobi(A.get_mpz_t(), Nn.get_mpz_t()));
  }
}

TYPED_TEST_P(WordKernelTest, NonAdjacentFormSumsToTheNumber) {
  constexpr int N = TypeParam::value;
  using Num = TBigNum<N>;
  constexpr int W = Num::kWords;
  OperandSource source(W + 500);
  std::vector<int8_t> digits(32 * W + 1);
  for (int width = 2; width <= 8; ++width) {
    const Words k = source.Number(W, W - 1);
    // If the call leaves the count unset, the loop does not run and the sum stays 0, which fails
    // against a nonzero k.
    int32_t count = -1;
    Num::ToWNAF(width, k.data(), digits.data(), &count);
    mpz_class sum = 0;
    // Lets a nonzero digit at position 0 pass the spacing check, since 0 - (-width) equals width.
    int lastNonzero = -width;
    for (int i = 0; i < count; ++i) {
      const int d = digits[i];
      sum += mpz_class(d) << i;
      if (d == 0) continue;
      EXPECT_EQ(d & 1, 1) << "even digit at " << i;
      // Width 4 allows the odd digits from -7 to 7. Width 8 reaches 127, which still fits int8_t.
      EXPECT_LT(std::abs(d), 1 << (width - 1));
      EXPECT_GE(i - lastNonzero, width) << "digits too close at " << i;
      lastNonzero = i;
    }
    EXPECT_EQ(sum, ToMpz(k)) << "width " << width;
    if (count > 0) {
      EXPECT_GT(digits[count - 1], 0);
    }
    // The form can be one digit longer than the number: at width 2, 3 becomes -1, 0, 1, that is 4
    // - 1.
    EXPECT_LE(count, 32 * (W - 1) + 1);
  }
}

TYPED_TEST_P(WordKernelTest, ByteExportMatchesGmp) {
  constexpr int N = TypeParam::value;
  using Num = TBigNum<N>;
  constexpr int W = Num::kWords;
  constexpr uint32_t kBytes = (N + 7) / 8;
  OperandSource source(W + 600);
  for (int round = 0; round < 10; ++round) {
    const Words a = source.Number(W, W - 1);
    const mpz_class A = ToMpz(a);
    // For zero GMP exports no bytes, yet the size computed below would be one byte.
    if (A == 0) continue;
    std::vector<uint8_t> want((mpz_sizeinbase(A.get_mpz_t(), 2) + 7) / 8);
    size_t written = 0;
    mpz_export(want.data(), &written, -1, 1, 0, 0, A.get_mpz_t());
    // The eight bytes past kBytes keep their fill, so a write beyond the reported length shows up.
    std::vector<uint8_t> out(kBytes + 8, 0xEE);
    uint32_t len = static_cast<uint32_t>(out.size());
    ASSERT_EQ(Num::ToBytes(a.data(), out.data(), &len, 0), kOk);
    ASSERT_EQ(len, want.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + len), want);
    EXPECT_EQ(out[len], 0xEE);

    std::fill(out.begin(), out.end(), 0xEE);
    len = kBytes;
    ASSERT_EQ(Num::ToBytes(a.data(), out.data(), &len, 1), kOk);
    ASSERT_EQ(len, kBytes);
    // The bytes run from the least significant up, so the fixed-length form of the last flag pads
    // with zeros at the end.
    want.resize(kBytes, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + kBytes), want);
    EXPECT_EQ(out[kBytes], 0xEE);
  }
}

// A test added above must be listed here as well, or GoogleTest reports the omission and stops the
// run.
REGISTER_TYPED_TEST_SUITE_P(WordKernelTest, AdditionSubtractionAndComparisonMatchGmp, ShiftsMatchGmp,
                            TopBitAndClearBitsAboveMatchGmp, GcdMatchesGmp, ModAndJacobiMatchGmp,
                            NonAdjacentFormSumsToTheNumber, ByteExportMatchesGmp);

}  // namespace cryptolib::test
