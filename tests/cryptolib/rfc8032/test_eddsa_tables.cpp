// The stored comb tables of edwards25519 and edwards448, written at build
// time by the table generator, against the table the group computes itself
// from the base point: equal at every index 4 to 1023; point 4 is B and
// point 5 is 2^e B (e = 8 and 15 columns).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cryptolib/rfc8032/eddsa_instances.h"

namespace cryptolib::test {
namespace {

template <int N, int C>
void CheckStoredTable(uint32_t index, uint32_t columns) {
  using Params = VY_RFC8032_PARAMS_CLASS(N, C);
  using Affine = typename Params::Affine;
  using Curve = IFpRFC8032EdwardsCurveEquation<N, TBigNum<N>>;
  using Pre = TAdditiveGroupPre<N, Affine, TRFC8032PrjEdCFpPoint<N, TBigNum<N>>, Curve, SEdCRFC8032CommonSystemParams>;
  const SEdCRFC8032CommonSystemParams& entry = RFC8032CommonSystemParamsTable[index];
  ASSERT_NE(entry.fixedBaseTable, nullptr);
  Params params(index, 1, 0);
  ASSERT_TRUE(params.IsUsable());
  const auto* loaded = dynamic_cast<const Pre*>(params.GetGroup());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Pre::kColumns, static_cast<int>(columns));

  // The same group without the curve record computes a table of its own.
  std::shared_ptr<Curve> curve(new TFpRFC8032EdwardsCurveEquation<N, TBigNum<N>>(
      params.GetA(), *params.GetD(), *params.GetField(), *params.GetOrderField()));
  const Pre computed(*params.GetBasePoint(), *params.GetOrder(), curve, params.GetCofactor(), nullptr);
  ASSERT_NE(loaded->Table(), computed.Table());
  int differing = 0;
  for (int i = 4; i < 1024; ++i) differing += loaded->TableEntry(i / 4, i % 4).IsEqual(computed.TableEntry(i / 4, i % 4)) ? 0 : 1;
  EXPECT_EQ(differing, 0);

  // The loaded table is the stored bytes: point 4 is B, point 5 2^e B.
  constexpr uint32_t L = Affine::kL;
  EXPECT_EQ(std::memcmp(entry.fixedBaseTable, params.GetBasePoint()->x.w, L), 0);
  EXPECT_TRUE(loaded->TableEntry(1, 0).IsEqual(*params.GetBasePoint()));
  Affine shifted;
  params.GetCurve()->MultiplyWord(*params.GetBasePoint(), 1u << columns, shifted);
  EXPECT_TRUE(loaded->TableEntry(1, 1).IsEqual(shifted));
}

TEST(EdDSATables, StoredTablesEqualTheComputedOnes) {
  CheckStoredTable<255, 19>(0, 8);
  CheckStoredTable<448, 0>(1, 15);
}

}  // namespace
}  // namespace cryptolib::test
