// The ladder of a prime-field curve's Multiply on two threads: one region
// for the whole multiplication, in which every step has one thread add the
// pair and the other double the point the bit selects, and one barrier ends
// the step. Each thread then rebuilds the pair itself by masks, so the steps
// and the result are those of the serial ladder, with one thread or two.
#pragma once

#if VY_USE_OPENMP
#include <omp.h>
#endif

#include "cryptolib/common/omp_nesting.h"
#include "cryptolib/common/secure_wipe.h"

namespace cryptolib {

template <int m, class Curve>
class TFpTwoThreadLadder : public Curve {
 public:
  using typename Curve::Projective;
  using Curve::Curve;

  // The smallest size at which the two threads beat the serial ladder;
  // below it the serial steps run. Every step ends at a barrier, and
  // measured with vy_bench (two threads forced, beside the serial ladder, on
  // a loaded 8-core machine) no curve size reaches it: wall time per
  // multiplication, serial against two threads, P-256 0.81 ms against 4.8 ms,
  // P-384 1.4 ms against 8.2 ms, P-521 2.0 ms against 7.3 ms, secp256k1
  // 0.87 ms against up to 1 s.
  static constexpr int kTwoThreadMinBits = 1024;

 protected:
  void LadderSteps(const uint32_t* k, int top, Projective& r0, Projective& r1) const override {
#if VY_USE_OPENMP
    if (m >= kTwoThreadMinBits) {
      LadderStepsTwoThreads(k, top, r0, r1);
      return;
    }
#endif
    Curve::LadderSteps(k, top, r0, r1);
  }

  // The steps in one two-thread region, whatever the size. Inside another
  // region the call raises the nesting limit for itself and restores it.
  void LadderStepsTwoThreads(const uint32_t* k, int top, Projective& r0, Projective& r1) const;
};

template <int m, class Curve>
void TFpTwoThreadLadder<m, Curve>::LadderStepsTwoThreads(const uint32_t* k, int top, Projective& r0,
                                                        Projective& r1) const {
  // Step j writes buffer j & 1; the barrier that ends step j - 1 comes
  // before anyone writes that buffer again.
  Projective sum[2], twice[2];
  bool nested = false;
#if VY_USE_OPENMP
  nested = omp_in_parallel() != 0;
#endif
  const TNestedRegionScope scope(nested, 1);
#pragma omp parallel num_threads(2) default(shared)
  {
#if VY_USE_OPENMP
    const int thread = omp_get_thread_num(), threads = omp_get_num_threads();
#else
    const int thread = 0, threads = 1;
#endif
    Projective a = r0, b = r1, doubled;
    for (int j = top - 1; j >= 0; --j) {
      const int out = j & 1;
      const uint32_t bit = (k[j / 32] >> (j % 32)) & 1u;
      if (thread == 0 || threads == 1) this->AddConstantTime(a, b, sum[out]);
      if (thread == 1 || threads == 1) {
        doubled = a;
        this->SelectPoint(MaskFromBit(bit), b, doubled);
        this->DoubleFormula(doubled, twice[out]);
      }
#pragma omp barrier
      this->LadderPair(bit, sum[out], twice[out], a, b);
    }
    if (thread == 0) {
      r0 = a;
      r1 = b;
    }
    SecureWipe(&a, sizeof a);
    SecureWipe(&b, sizeof b);
    SecureWipe(&doubled, sizeof doubled);
  }
  SecureWipe(sum, sizeof sum);
  SecureWipe(twice, sizeof twice);
}

}  // namespace cryptolib
