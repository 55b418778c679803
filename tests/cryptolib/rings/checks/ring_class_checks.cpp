#include "cryptolib/rings/checks/ring_class_checks.h"

#include <gtest/gtest.h>

#include "cryptolib/rings/checks/ring_checks.h"

namespace cryptolib::test {
namespace {

// R R^-1 - m m' = 1 with R = 2^(32 montK), and R mod m in rModM.
void CheckMontgomeryConstants(const MontConstants& c, const mpz_class& m) {
  const int k = static_cast<int>((mpz_sizeinbase(m.get_mpz_t(), 2) + 31) / 32);
  ASSERT_EQ(c.k, k);
  ASSERT_EQ(c.kPlus1, k + 1);
  ASSERT_EQ(c.bytes, 4 * k);
  ASSERT_EQ(c.bytesPlus1, 4 * k + 4);
  const mpz_class R = Pow2(32 * k);
  ASSERT_EQ(c.rModM, R % m);
  ASSERT_LT(c.rInv, m);
  ASSERT_EQ(R * c.rInv - m * c.mPrime, 1);
}

}  // namespace

void CheckRingClass(const RingClass& ringClass, unsigned seed) {
  const int N = ringClass.bits;
  RandomNumbers rnd(seed);
  // A full-length modulus and one more than a word shorter; the Montgomery
  // rings need odd moduli, the plain ring gets an even one too.
  const mpz_class moduli[] = {ringClass.montgomery ? rnd.OddBits(N - 1) : mpz_class(rnd.Bits(N - 1) * 2),
                              rnd.OddBits(N - 40), rnd.OddBits(N)};
  const bool large = N > 2048;
  const int rounds = large ? 1 : 2;
  for (const mpz_class& m : moduli) {
    if (large && &m == &moduli[0] && ringClass.montgomery) continue;
    SCOPED_TRACE(m.get_str(16).substr(0, 16));
    const mpz_class e = rnd.Below(Pow2(large ? 12 : 32));
    std::unique_ptr<RingSlots> ring = ringClass.build(m, e);
    ASSERT_TRUE(ring);
    ASSERT_TRUE(ring->IsUsable());
    ASSERT_EQ(ring->GetBitLength(), static_cast<int32_t>(mpz_sizeinbase(m.get_mpz_t(), 2)));
    ASSERT_EQ(ring->Modulus(), m);
    CheckCommonSlots(*ring, m, rnd, rounds);
    CheckInverse(*ring, m, rnd, rounds);
    if (ringClass.montgomery) {
      ASSERT_TRUE(ring->Montgomery());
      CheckMontgomeryConstants(*ring->Montgomery(), m);
    }
    if (ringClass.precomputing) {
      // PowFixed with the exponent given at construction.
      const mpz_class a = rnd.Below(m);
      ring->Set(RingSlots::kA, a);
      ring->PowFixed(RingSlots::kA, RingSlots::kR);
      mpz_class want;
      mpz_powm(want.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
      ASSERT_EQ(ring->Get(RingSlots::kR), want);
    }
  }
}

}  // namespace cryptolib::test
