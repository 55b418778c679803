// The widest window exponentiation on an OpenMP worker whose stack is 64 KB
// (OMP_STACKSIZE): its power table and digits live on the heap, so the call
// fits, and the answers agree with GMP.
#include <gtest/gtest.h>

#if VY_USE_OPENMP
#include <omp.h>
#endif

#include <memory>

#include "cryptolib/rings/exp/mont_window_exp.h"
#include "cryptolib/rings/gmp_numbers.h"
#include "cryptolib/rings/ring_instances.h"
#include "tests/support/omp_regions.h"

namespace cryptolib::test {
namespace {

constexpr int kBits = 16384;
using T = TLargeNum<kBits>;
using E = TBigReg<kBits>;
using Ring = TIntMontRingPre<kBits, E, T, TBarrettReducer<kBits, T>>;

mpz_class PowMod(const mpz_class& a, const mpz_class& e, const mpz_class& m) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
  return r;
}

TEST(WorkerStack, WidestWindowPowerOnSmallWorkerStack) {
#if !VY_USE_OPENMP
  GTEST_SKIP() << "built without OpenMP: no worker threads";
#else
  RandomNumbers rnd(16384);
  const mpz_class m = rnd.OddBits(kBits);
  // A short exponent keeps the test quick; the table is as large as ever.
  const mpz_class d = rnd.Bits(192);
  const mpz_class e = rnd.Bits(160);
  auto ring = std::make_unique<Ring>(Make<T>(m), Make<E>(d));
  ASSERT_TRUE(ring->IsUsable());

  // Bases with an inverse and without one (0 takes the unsigned recoding).
  const mpz_class bases[] = {rnd.Below(m), mpz_class(0), m - 1};
  mpz_class fixed[3], given[3];
  bool onWorker = false;
  omp_set_dynamic(0);
  OnEachTeamThread(2, [&](int thread) {
    if (thread == 1) {
      onWorker = true;
      for (int i = 0; i < 3; ++i) {
        T r;
        MontWindowPowFixed(*ring, Make<T>(bases[i]), r);
        fixed[i] = Value(r, T::kValueWords);
        MontWindowPow(*ring, Make<T>(bases[i]), Make<E>(e), r);
        given[i] = Value(r, T::kValueWords);
      }
    }
  });
  ASSERT_TRUE(onWorker) << "no second thread in the team";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fixed[i], PowMod(bases[i], d, m)) << i;
    EXPECT_EQ(given[i], PowMod(bases[i], e, m)) << i;
  }
#endif
}

}  // namespace
}  // namespace cryptolib::test
