// Secret-scalar multiplications under valgrind's memcheck: the scalar is
// marked undefined, so any branch or memory address that depends on it is
// reported and fails the run (valgrind --error-exitcode=1). Results are
// marked defined again before they are compared with OpenSSL. Run natively
// the tests only compare.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <memory>

#include "cryptolib/ec/group_instances.h"
#include "cryptolib/f2mcurves/curve_cases.h"

namespace cryptolib::ec::test {
namespace {

struct NoBuiltInTable {
  const uint8_t* fixedBaseTable = nullptr;
};

template <class Case>
class SecretScalarStepsTest : public ::testing::Test {
 protected:
  using Scalar = typename Case::Scalar;
  using Affine = typename Case::Affine;

  static CurveWorld<Case>& w() {
    static CurveWorld<Case> world;
    return world;
  }
  // A random scalar below the order, marked undefined.
  static Scalar SecretScalar() {
    Scalar k = w().RandomScalar();
    VALGRIND_MAKE_MEM_UNDEFINED(k.w, sizeof(uint32_t) * Scalar::kWords);
    return k;
  }
  static Scalar Revealed(Scalar k) {
    VALGRIND_MAKE_MEM_DEFINED(k.w, sizeof k.w);
    return k;
  }
  static void Reveal(Affine& p) {
    VALGRIND_MAKE_MEM_DEFINED(&p, sizeof p);
  }
};

using Cases = ::testing::Types<CurveCase<257, 0, 0>, CurveCase<163, 1, NID_sect163r2>>;
TYPED_TEST_SUITE(SecretScalarStepsTest, Cases, CurveCaseNames);

TYPED_TEST(SecretScalarStepsTest, Ladder) {
  auto& w = this->w();
  const auto k = this->SecretScalar();
  typename TestFixture::Affine r;
  w.serial->Multiply(w.g, k, r);
  this->Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(this->Revealed(k), w.g)));
}

TYPED_TEST(SecretScalarStepsTest, Comb) {
  auto& w = this->w();
  using Pre = TAdditiveGroupPre<TypeParam::m, typename TypeParam::Affine, typename TypeParam::Projective,
                                typename TypeParam::Curve, NoBuiltInTable>;
  std::unique_ptr<Pre> group(new Pre(w.g, w.n, w.serial, w.h, nullptr));
  const auto k = this->SecretScalar();
  typename TestFixture::Affine r;
  group->MultiplyBase(k, r);
  this->Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(this->Revealed(k), w.g)));
}

// The ladder for public scalars starts at the scalar's top bit: memcheck
// must see that (this case is expected to fail under valgrind).
TYPED_TEST(SecretScalarStepsTest, PublicLadderIsFlagged) {
  auto& w = this->w();
  const auto k = this->SecretScalar();
  typename TestFixture::Affine r;
  w.serial->MultiplyPublic(w.g, k, r);
  this->Reveal(r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(this->Revealed(k), w.g)));
}

}  // namespace
}  // namespace cryptolib::ec::test
