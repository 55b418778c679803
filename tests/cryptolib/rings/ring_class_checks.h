// One ring class against GMP: all slots on moduli of full length, one bit
// short and more than a word short, and its Montgomery constants.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "cryptolib/rings/ring_instances.h"
#include "cryptolib/rings/ring_checks.h"

namespace cryptolib::test {

template <class Ring>
constexpr bool kIsPre = requires(Ring& r) { r.expDigitCount; };
template <class Ring>
constexpr bool kIsMont = requires(Ring& r) { r.mPrime; };

template <class Ring>
std::unique_ptr<Ring> Build(const mpz_class& m, const mpz_class& e) {
  using T = ElementOf<Ring>;
  using E = decltype(Ring::exponent);
  if constexpr (kIsPre<Ring>) {
    return std::unique_ptr<Ring>(new Ring(Make<T>(m), Make<E>(e)));
  } else {
    return std::unique_ptr<Ring>(new Ring(Make<T>(m)));
  }
}

// R R^-1 - m m' = 1 with R = 2^(32 montK), and R mod m in rModM.
template <class Ring>
void CheckMontgomeryConstants(const Ring& ring, const mpz_class& m) {
  using T = ElementOf<Ring>;
  const int k = static_cast<int>((mpz_sizeinbase(m.get_mpz_t(), 2) + 31) / 32);
  ASSERT_EQ(ring.montK, k);
  ASSERT_EQ(ring.montKPlus1, k + 1);
  ASSERT_EQ(ring.montBytes, 4 * k);
  ASSERT_EQ(ring.montBytesPlus1, 4 * k + 4);
  const mpz_class R = Pow2(32 * k);
  ASSERT_EQ(Value(ring.rModM, T::kDoubleWords), R % m);
  const mpz_class rInv = Value(ring.rInv, T::kDoubleWords);
  const mpz_class mPrime = Value(ring.mPrime, T::kDoubleWords);
  ASSERT_LT(rInv, m);
  ASSERT_EQ(R * rInv - m * mPrime, 1);
}

template <class Ring>
void CheckRingClass(unsigned seed) {
  using T = ElementOf<Ring>;
  using E = decltype(Ring::exponent);
  constexpr int N = 32 * (T::kWords - 1);
  RandomNumbers rnd(seed);
  // A full-length modulus and one more than a word shorter; the Montgomery
  // rings need odd moduli, the plain ring gets an even one too.
  const mpz_class moduli[] = {kIsMont<Ring> ? rnd.OddBits(N - 1) : mpz_class(rnd.Bits(N - 1) * 2),
                              rnd.OddBits(N - 40), rnd.OddBits(N)};
  const bool large = N > 2048;
  const int rounds = large ? 1 : 2;
  for (const mpz_class& m : moduli) {
    if (large && &m == &moduli[0] && kIsMont<Ring>) continue;
    SCOPED_TRACE(m.get_str(16).substr(0, 16));
    const mpz_class e = rnd.Below(Pow2(large ? 12 : 32));
    auto ring = Build<Ring>(m, e);
    ASSERT_TRUE(ring);
    ASSERT_TRUE(ring->IsUsable());
    ASSERT_EQ(ring->GetBitLength(), static_cast<int32_t>(mpz_sizeinbase(m.get_mpz_t(), 2)));
    ASSERT_EQ(Value(*ring->GetModulus()), m);
    const IRing<N, T, E>& view = *ring;
    CheckCommonSlots<IRing<N, T, E>, E>(view, m, rnd, rounds);
    CheckInverse(view, m, rnd, rounds);
    if constexpr (kIsMont<Ring>) CheckMontgomeryConstants(*ring, m);
    if constexpr (kIsPre<Ring>) {
      // PowFixed with the exponent given at construction.
      const mpz_class a = rnd.Below(m);
      T r;
      view.PowFixed(Make<T>(a), r);
      mpz_class want;
      mpz_powm(want.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
      ASSERT_EQ(Value(r), want);
    }
  }
}

}  // namespace cryptolib::test
