// Checks of a ring or field object against GMP on random reduced operands:
// every arithmetic slot of the interface, in place and with a separate result.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "cryptolib/rings/gmp_numbers.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {

// The element type of a ring or field class.
template <class C>
using ElementOf = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const C&>().GetModulus())>>;

// Slots shared by IRing and IField. The element holds values below m; an
// exponent is of type X.
template <class C, class X>
void CheckCommonSlots(const C& obj, const mpz_class& m, RandomNumbers& rnd, int rounds) {
  using T = ElementOf<C>;
  constexpr int W = T::kWords;
  const mpz_class wordBase = Pow2(32);
  // Short exponents keep the widest rings quick; the bodies do not depend on length.
  const unsigned expBits = W > 65 ? 12 : 24;
  for (int i = 0; i < rounds; ++i) {
    const mpz_class a = rnd.Below(m), b = rnd.Below(m);
    const uint32_t w = static_cast<uint32_t>(mpz_class(rnd.Below(wordBase)).get_ui());
    const uint32_t small = static_cast<uint32_t>(mpz_class(rnd.Below(m < wordBase ? m : wordBase)).get_ui());
    const T ta = Make<T>(a), tb = Make<T>(b);
    T r, t;
    obj.Mul(ta, tb, r);
    ASSERT_EQ(Value(r), a * b % m);
    obj.MulWord(ta, w, r);
    ASSERT_EQ(Value(r), a * w % m);
    obj.Sqr(ta, r);
    ASSERT_EQ(Value(r), a * a % m);
    obj.Add(ta, tb, r);
    ASSERT_EQ(Value(r), (a + b) % m);
    obj.AddWord(ta, small, r);
    ASSERT_EQ(Value(r), (a + small) % m);
    obj.Sub(ta, tb, r);
    ASSERT_EQ(Value(r), mpz_class(((a - b) % m + m) % m));
    obj.SubWord(ta, small, r);
    ASSERT_EQ(Value(r), mpz_class(((a - small) % m + m) % m));
    t = ta;
    obj.AddInPlace(tb, t);
    ASSERT_EQ(Value(t), (a + b) % m);
    t = ta;
    obj.AddWordInPlace(small, t);
    ASSERT_EQ(Value(t), (a + small) % m);
    t = ta;
    obj.SubInPlace(tb, t);
    ASSERT_EQ(Value(t), mpz_class(((a - b) % m + m) % m));
    t = ta;
    obj.SubWordInPlace(small, t);
    ASSERT_EQ(Value(t), mpz_class(((a - small) % m + m) % m));
    obj.ShiftLeft1(ta, r);
    ASSERT_EQ(Value(r), 2 * a % m);
    for (uint32_t s : {0u, 1u, 31u, 32u, static_cast<uint32_t>(rnd.Uint(32 * W))}) {
      obj.ShiftLeft(ta, s, r);
      ASSERT_EQ(Value(r), mpz_class((a << s) % Pow2(32 * W)) % m) << s;
      obj.ShiftRight(ta, s, r);
      ASSERT_EQ(Value(r), mpz_class(a >> s)) << s;
    }
    obj.ShiftRight1(ta, r);
    ASSERT_EQ(Value(r), mpz_class(a >> 1));
    obj.Negate(ta, r);
    ASSERT_EQ(Value(r), mpz_class((m - a) % m));
    t = ta;
    obj.NegateInPlace(t);
    ASSERT_EQ(Value(t), mpz_class((m - a) % m));
    // A double-length value: the full product of two residues.
    T wide = Make<T>(a * b);
    obj.Reduce(wide, wide);
    ASSERT_EQ(Value(wide), a * b % m);
    const uint32_t pw = w >> (32 - expBits);
    obj.PowWord(ta, pw, r);
    mpz_class want;
    mpz_powm_ui(want.get_mpz_t(), a.get_mpz_t(), pw, m.get_mpz_t());
    ASSERT_EQ(Value(r), want);
    const mpz_class e = rnd.Below(Pow2(expBits));
    X te = Make<X>(e);
    obj.Pow(ta, te, r);
    mpz_powm(want.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
    ASSERT_EQ(Value(r), want);
    // The same with the result over the operand.
    t = ta;
    obj.Mul(t, tb, t);
    ASSERT_EQ(Value(t), a * b % m);
    t = ta;
    obj.Sqr(t, t);
    ASSERT_EQ(Value(t), a * a % m);
  }
  // Random elements stay below m, from either source.
  SeededRng os;
  FailingRng failing;
  for (int i = 0; i < 3; ++i) {
    T r;
    obj.RandomRand(r);
    ASSERT_LT(Value(r), m);
    ASSERT_EQ(obj.Random(os, r), 0);
    ASSERT_LT(Value(r), m);
  }
  T r = Make<T>(m - 1);
  EXPECT_NE(obj.Random(failing, r), 0);
  EXPECT_EQ(Value(r), 0);
}

// Inverse against GMP: r = a^-1 when it exists, r untouched otherwise.
template <class C>
void CheckInverse(const C& obj, const mpz_class& m, RandomNumbers& rnd, int rounds) {
  using T = ElementOf<C>;
  for (int i = 0; i < rounds; ++i) {
    const mpz_class a = rnd.Below(m);
    mpz_class inv;
    const bool exists = mpz_invert(inv.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t()) != 0;
    const mpz_class marker = m - 1;
    T r = Make<T>(marker);
    obj.Inverse(Make<T>(a), r);
    ASSERT_EQ(Value(r), exists ? inv : marker) << "a = " << a.get_str(16);
  }
}

}  // namespace cryptolib::test
