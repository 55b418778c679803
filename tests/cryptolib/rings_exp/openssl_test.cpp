// Exponentiations against OpenSSL's BN_mod_exp: RSA-size private keys by
// the bit-by-bit and the sliding-window forms on two-prime moduli, and the
// sliding-window power of every precomputing ring on edge operands.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <span>
#include <vector>

#include "exp_checks.h"
#include "openssl_pow.h"

namespace cryptolib::test {
namespace {

// The single-thread Montgomery ring of N bits, raised bit by bit, and the
// precomputing one, raised by sliding windows.
void CheckAgainstOpenSsl(int N, ExpSuite montSuite, unsigned seed) {
  const std::string name = "Bits" + std::to_string(N) + "_Num_Barrett";
  const ExpClass mont = FindExpClass(montSuite, name);
  const ExpClass pre = FindExpClass(ExpSuite::kWindow, name);
  ASSERT_TRUE(mont.make && pre.makeWithExponent);
  RandomNumbers rnd(seed);
  const mpz_class& m = SharedModulus(N).m;
  const mpz_class d = rnd.Below(m);
  const mpz_class a = rnd.Below(m);
  const mpz_class want = OpenSslPowMod(a, d, m);
  auto ring = mont.make(m);
  EXPECT_EQ(ring->Pow(a, d), want);
  EXPECT_EQ(pre.makeWithExponent(m, d)->PowFixed(a), want);
  EXPECT_EQ(ring->PowWord(a, 65537), OpenSslPowMod(a, 65537, m));
}

TEST(PowAgainstOpenSsl, RsaModuli) {
  CheckAgainstOpenSsl(512, ExpSuite::kMontAllPairs, 51);
  CheckAgainstOpenSsl(1024, ExpSuite::kMontEverySize, 52);
  CheckAgainstOpenSsl(2048, ExpSuite::kMontAllPairs, 53);
}

// Moduli with their top limbs full, all ones, a lone top bit, and a word and
// more short of the ring; bases and exponents at the ends of their ranges
// and of the window table. The sliding-window power, by a given exponent
// and by the stored one, against OpenSSL and against the bit-by-bit twin
// where the ring size has one. Above 4096 bits (where every call costs
// tens of times more) short exponents and the first modulus only.
unsigned EdgeExponentBits(int N) { return N <= 1024 ? N : (N <= 4096 ? 768 : 64); }

void CheckWindowEdges(const ExpClass& pre, const std::vector<ExpClass>& twins, unsigned seed) {
  const int N = pre.bits;
  const int w = pre.window;
  const unsigned eb = EdgeExponentBits(N);
  RandomNumbers rnd(seed);
  std::unique_ptr<ExpSlots> twin;
  const mpz_class moduli[] = {SharedModulus(N).m, Pow2(N) - 1, Pow2(N - 1) + 1, rnd.OddBits(N - 40)};
  const mpz_class exponents[] = {0, 1, 2, 3, Pow2(w - 1) - 1, Pow2(w - 1) + 1, Pow2(w) - 1,
                                 Pow2(eb) - 1, Pow2(eb - 1), rnd.Bits(eb) | Pow2(eb - 1), rnd.SparseBits(eb)};
  const int moduliRun = N <= 4096 ? 4 : 1;
  for (const mpz_class& m : std::span(moduli, moduliRun)) {
    SCOPED_TRACE(Hex(m));
    const unsigned mBits = static_cast<unsigned>(mpz_sizeinbase(m.get_mpz_t(), 2));
    const mpz_class bases[] = {0, 1, 2, m - 1, Pow2(mBits - 1) - 1, rnd.Below(m)};
    auto ring = pre.makeWithExponent(m, 0);
    ASSERT_TRUE(ring->IsUsable());
    for (const ExpClass& t : twins) {
      if (t.name == pre.name && t.make) twin = t.make(m);
    }
    for (const mpz_class& e : exponents) {
      SCOPED_TRACE(Hex(e));
      auto fixed = pre.makeWithExponent(m, e);
      for (const mpz_class& b : bases) {
        SCOPED_TRACE(Hex(b));
        const mpz_class want = OpenSslPowMod(b, e, m);
        EXPECT_EQ(ring->Pow(b, e), want);
        EXPECT_EQ(fixed->PowFixed(b), want);
        if (twin) EXPECT_EQ(twin->Pow(b, e), want);
      }
    }
  }
}

TEST(PowAgainstOpenSsl, WindowEdgeOperands) {
  std::vector<ExpClass> twins = ExpClasses(ExpSuite::kMontAllPairs);
  for (const ExpClass& c : ExpClasses(ExpSuite::kMontEverySize)) twins.push_back(c);
  const std::vector<ExpClass> pres = ExpClasses(ExpSuite::kWindow);
  ASSERT_FALSE(pres.empty());
  unsigned seed = 60;
  for (const ExpClass& pre : pres) {
    SCOPED_TRACE(pre.name);
    CheckWindowEdges(pre, twins, seed++);
  }
}

}  // namespace
}  // namespace cryptolib::test
