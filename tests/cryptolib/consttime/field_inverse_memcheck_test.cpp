// Runs under memcheck with the element's words marked undefined: any branch,
// conditional move or memory address computed from them is reported. The
// constant-time inversion of the prime fields must give memcheck nothing to
// report, over every reducer kind; the field's own Inverse slot (binary
// Euclid, for public values) branches on the element and is expected to be
// reported. Outside valgrind the marks do nothing and both suites only check
// their results against GMP.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <memory>

#include "cryptolib/rings/constant_time_inverse.h"
#include "cryptolib/rings/gmp_numbers.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib::test {
namespace {

template <class Field, int N>
void CheckInverse(const mpz_class& p, unsigned seed, bool constantTime) {
  using T = TBigNum<N>;
  RandomNumbers rnd(seed);
  std::unique_ptr<Field> field(new Field(Make<T>(p)));
  ASSERT_TRUE(field->IsUsable());
  for (int i = 0; i < 3; ++i) {
    const mpz_class a = rnd.Below(p - 1) + 1;
    mpz_class want;
    mpz_invert(want.get_mpz_t(), a.get_mpz_t(), p.get_mpz_t());
    T x = Make<T>(a);
    T r;
    VALGRIND_MAKE_MEM_UNDEFINED(x.w, sizeof(uint32_t) * T::kWords);
    if (constantTime) {
      InverseConstantTime(*field, x, r);
    } else {
      field->Inverse(x, r);
    }
    VALGRIND_MAKE_MEM_DEFINED(r.w, sizeof r.w);
    EXPECT_EQ(Value(r), want);
  }
}

TEST(SecretInverse, RunsWithoutSecretBranches) {
  CheckInverse<TFpField<256, TMersenneReducer<256, 0>>, 256>(
      Pow2(256) - Pow2(224) + Pow2(192) + Pow2(96) - 1, 1, true);
  CheckInverse<TFpField<255, TGMersenneReducer<255, 0, 19>>, 255>(Pow2(255) - 19, 2, true);
  // A group order in a Barrett field: the DSTU 4145 order for m = 163.
  CheckInverse<TFpField<163, TBarrettReducer<163, TBigNum<163>>>, 163>(
      mpz_class("400000000000000000002BEC12BE2262D39BCF14D", 16), 3, true);
}

TEST(PublicInverse, BinaryEuclidBranchesOnTheElement) {
  CheckInverse<TFpField<256, TMersenneReducer<256, 0>>, 256>(
      Pow2(256) - Pow2(224) + Pow2(192) + Pow2(96) - 1, 4, false);
}

}  // namespace
}  // namespace cryptolib::test
