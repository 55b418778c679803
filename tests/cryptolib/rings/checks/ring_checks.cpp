/*
 * Runs a ring or field object through its numbered registers and compares each result with the
 * same calculation in GMP. Operands are loaded into A and B and stay there for a whole round,
 * results go to R, and T takes the copies that in-place operations overwrite. Both functions draw
 * from the caller's random numbers, so the operands depend on the order of calls.
 */
#include "cryptolib/rings/checks/ring_checks.h"

#include <gtest/gtest.h>

#include "tests/support/test_rng.h"

namespace cryptolib::test {

using Reg = RingSlots::Reg;

// The modulus m must be the one the object was built with, since GMP reduces by it independently.
// A failed ASSERT leaves only this function; the caller carries on.
void CheckCommonSlots(RingSlots& obj, const mpz_class& m, RandomNumbers& rnd, int rounds) {
  constexpr Reg A = RingSlots::kA, B = RingSlots::kB, R = RingSlots::kR, T = RingSlots::kT;
  const int W = obj.Words();
  const mpz_class wordBase = Pow2(32);
  // Short exponents keep the widest rings quick; the bodies do not depend on length.
  const unsigned expBits = W > 65 ? 12 : 24;
  for (int i = 0; i < rounds; ++i) {
    const mpz_class a = rnd.Below(m), b = rnd.Below(m);
    // The multiplier w may be any 32-bit word, even above m, whereas the word added or subtracted
    // below is kept under m, like a reduced element.
    const uint32_t w = static_cast<uint32_t>(mpz_class(rnd.Below(wordBase)).get_ui());
    const uint32_t small = static_cast<uint32_t>(mpz_class(rnd.Below(m < wordBase ? m : wordBase)).get_ui());
    obj.Set(A, a);
    obj.Set(B, b);
    obj.Mul(A, B, R);
    ASSERT_EQ(obj.Get(R), a * b % m);
    obj.MulWord(A, w, R);
    ASSERT_EQ(obj.Get(R), a * w % m);
    obj.Sqr(A, R);
    ASSERT_EQ(obj.Get(R), a * a % m);
    obj.Add(A, B, R);
    ASSERT_EQ(obj.Get(R), (a + b) % m);
    obj.AddWord(A, small, R);
    ASSERT_EQ(obj.Get(R), (a + small) % m);
    obj.Sub(A, B, R);
    // GMP's remainder takes the sign of the dividend, so m is added and the sum reduced again: a =
    // 2, b = 5, m = 7 gives -3, then 4.
    ASSERT_EQ(obj.Get(R), mpz_class(((a - b) % m + m) % m));
    obj.SubWord(A, small, R);
    ASSERT_EQ(obj.Get(R), mpz_class(((a - small) % m + m) % m));
    obj.Copy(A, T);
    obj.AddInPlace(B, T);
    ASSERT_EQ(obj.Get(T), (a + b) % m);
    obj.Copy(A, T);
    obj.AddWordInPlace(small, T);
    ASSERT_EQ(obj.Get(T), (a + small) % m);
    obj.Copy(A, T);
    obj.SubInPlace(B, T);
    ASSERT_EQ(obj.Get(T), mpz_class(((a - b) % m + m) % m));
    obj.Copy(A, T);
    obj.SubWordInPlace(small, T);
    ASSERT_EQ(obj.Get(T), mpz_class(((a - small) % m + m) % m));
    obj.ShiftLeft1(A, R);
    ASSERT_EQ(obj.Get(R), 2 * a % m);
    // Covers no shift, one bit, both sides of the word boundary and a random distance.
    for (uint32_t s : {0u, 1u, 31u, 32u, static_cast<uint32_t>(rnd.Uint(32 * W))}) {
      obj.ShiftLeft(A, s, R);
      // Bits pushed beyond the W words are lost before the reduction mod m, so this is not always
      // a * 2^s mod m.
      ASSERT_EQ(obj.Get(R), mpz_class((a << s) % Pow2(32 * W)) % m) << s;
      obj.ShiftRight(A, s, R);
      ASSERT_EQ(obj.Get(R), mpz_class(a >> s)) << s;
    }
    obj.ShiftRight1(A, R);
    ASSERT_EQ(obj.Get(R), mpz_class(a >> 1));
    obj.Negate(A, R);
    // The outer remainder matters for a = 0, where m - a is m itself and the result must be 0.
    ASSERT_EQ(obj.Get(R), mpz_class((m - a) % m));
    obj.Copy(A, T);
    obj.NegateInPlace(T);
    ASSERT_EQ(obj.Get(T), mpz_class((m - a) % m));
    // A double-length value: the full product of two residues.
    obj.Set(T, a * b);
    obj.Reduce(T, T);
    ASSERT_EQ(obj.Get(T), a * b % m);
    // Keeps the top expBits bits of w: with 12 the shift is 20 and the exponent lies below 4096.
    const uint32_t pw = w >> (32 - expBits);
    obj.PowWord(A, pw, R);
    mpz_class want;
    mpz_powm_ui(want.get_mpz_t(), a.get_mpz_t(), pw, m.get_mpz_t());
    ASSERT_EQ(obj.Get(R), want);
    const mpz_class e = rnd.Below(Pow2(expBits));
    obj.Pow(A, e, R);
    mpz_powm(want.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
    ASSERT_EQ(obj.Get(R), want);
    // The same with the result over the operand.
    obj.Copy(A, T);
    obj.Mul(T, B, T);
    ASSERT_EQ(obj.Get(T), a * b % m);
    obj.Copy(A, T);
    obj.Sqr(T, T);
    ASSERT_EQ(obj.Get(T), a * a % m);
  }
  // Random elements stay below m, from either source.
  SeededRng os;
  FailingRng failing;
  for (int i = 0; i < 3; ++i) {
    obj.RandomRand(R);
    ASSERT_LT(obj.Get(R), m);
    ASSERT_EQ(obj.Random(os, R), 0);
    ASSERT_LT(obj.Get(R), m);
  }
  // Preloads a value that is nonzero for m > 1, so the zero expected after the failing source must
  // have been written by the call.
  obj.Set(R, m - 1);
  EXPECT_NE(obj.Random(failing, R), 0);
  EXPECT_EQ(obj.Get(R), 0);
}

// Random operands may or may not be invertible; GMP decides which, and both outcomes are checked.
void CheckInverse(RingSlots& obj, const mpz_class& m, RandomNumbers& rnd, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    const mpz_class a = rnd.Below(m);
    mpz_class inv;
    const bool exists = mpz_invert(inv.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t()) != 0;
    // Placed in the result first, so that an inversion without an answer can be seen to leave it
    // alone. For m = 6 and a = 2 the register must still hold 5.
    const mpz_class marker = m - 1;
    obj.Set(RingSlots::kR, marker);
    obj.Set(RingSlots::kA, a);
    obj.Inverse(RingSlots::kA, RingSlots::kR);
    ASSERT_EQ(obj.Get(RingSlots::kR), exists ? inv : marker) << "a = " << a.get_str(16);
  }
}

}  // namespace cryptolib::test
