// Each built-in comb table (written at build time from the library's curve
// parameters) is the table the computed path gives for its curve's base
// point, entry by entry; sampled entries are the multiples of G OpenSSL
// gives, and the table multiplies like OpenSSL.
#include <gtest/gtest.h>

#include "cryptolib/ec/fixed_base_tables.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/f2mcurves/curve_cases.h"

namespace cryptolib::ec::test {
namespace {

struct CurveRecord {
  const uint8_t* fixedBaseTable;
};

template <class Case, const uint8_t* kTable>
struct TableCase : Case {
  static const uint8_t* Table() { return kTable; }
};

template <class T>
class FixedBaseTableTest : public ::testing::Test {};

using Cases = ::testing::Types<TableCase<CurveCase<257, 0, 0>, kFixedBaseTableDstu257>,
                               TableCase<CurveCase<431, 0, 0>, kFixedBaseTableDstu431>,
                               TableCase<CurveCase<283, 1, NID_sect283r1>, kFixedBaseTableB283>,
                               TableCase<CurveCase<571, 1, NID_sect571r1>, kFixedBaseTableB571>>;
TYPED_TEST_SUITE(FixedBaseTableTest, Cases, CurveCaseNames);

TYPED_TEST(FixedBaseTableTest, BuiltInTableIsTheComputedOne) {
  constexpr int N = TypeParam::m;
  using Affine = typename TypeParam::Affine;
  using Projective = typename TypeParam::Projective;
  using Curve = typename TypeParam::Curve;
  using Pre = TAdditiveGroupPre<N, Affine, Projective, Curve, CurveRecord>;
  using PreMx = TAdditiveGroupPreMx<N, Affine, Projective, Curve>;
  CurveWorld<TypeParam> w;
  const CurveRecord record{TypeParam::Table()};
  std::unique_ptr<Pre> copied(new Pre(w.g, w.n, w.serial, w.h, &record));
  // The parallel group computes the same comb (N is not a multiple of 32).
  static_assert(Pre::kColumns == PreMx::kColumns, "one comb shape");
  std::unique_ptr<PreMx> computed(new PreMx(w.g, w.n, w.parallel, w.h));
  EXPECT_TRUE(copied->TableEntry(1, 0).IsEqual(w.g));
  int differing = 0;
  for (int u = 0; u < 256; ++u)
    for (int j = 0; j < 4; ++j) differing += copied->TableEntry(u, j).IsEqual(computed->TableEntry(u, j)) ? 0 : 1;
  EXPECT_EQ(0, differing);
  // Entry (u, j) is the sum over the set bits t of u of 2^(e*j + 4e*t) * G.
  for (int u : {1, 2, 3, 0x80, 0xA5, 0xFF}) {
    for (int j = 0; j < 4; ++j) {
      Bn scalar(BN_new());
      for (int t = 0; t < 8; ++t)
        if ((u >> t) & 1) BN_set_bit(scalar.get(), Pre::kColumns * j + 4 * Pre::kColumns * t);
      typename TypeParam::Scalar k{};
      BnToWords(scalar.get(), k.w, TypeParam::Scalar::kWords);
      EXPECT_TRUE(copied->TableEntry(u, j).IsEqual(w.OsslMul(k, w.g))) << "entry (" << u << ", " << j << ")";
    }
  }
  const auto k = w.RandomScalar();
  Affine r;
  copied->MultiplyBase(k, r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(k, w.g)));
  // The record's table does not fit another base point: the group computes
  // its own.
  const Affine other = w.OsslMul(w.Word(3), w.g);
  std::unique_ptr<Pre> mismatched(new Pre(other, w.n, w.serial, w.h, &record));
  mismatched->MultiplyBase(k, r);
  EXPECT_TRUE(r.IsEqual(w.OsslMul(k, other)));
}

}  // namespace
}  // namespace cryptolib::ec::test
