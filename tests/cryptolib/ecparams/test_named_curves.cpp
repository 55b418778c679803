// Every built-in curve object against OpenSSL's curve of the same name: the
// numbers, the getters, n G = O and k G by the group, in every precompute
// flag and threading mode; the stored comb tables are the computed ones, and
// the groups of one curve share one table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cryptolib/ecparams/curve_params.h"
#include "curve_rows.h"
#include "openssl_curve.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {

const CurveRow& CurveNamed(const char* name) {
  for (const CurveRow& row : kCurveRows)
    if (std::strcmp(row.name, name) == 0) return row;
  ADD_FAILURE() << "no curve " << name;
  return kCurveRows[0];
}

namespace {

// A random scalar of about the order's size, in hexadecimal.
std::string RandomScalar(const std::string& n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string k;
  for (size_t i = 0; i < n.size(); ++i) k += kDigits[vytest::NextRandom() % 16];
  return k;
}

// The object's numbers are OpenSSL's, its group multiplies like OpenSSL's,
// and its order annihilates G.
void ExpectOpensslCurve(const CurveView& v, const OsslCurve& c, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(c.p, v.p);
  EXPECT_EQ(c.a, v.a);
  EXPECT_EQ(c.b, v.b);
  EXPECT_EQ(c.n, v.n);
  EXPECT_EQ(c.gx, v.gx);
  EXPECT_EQ(c.gy, v.gy);
  EXPECT_EQ(c.h, v.h);
  ASSERT_TRUE(v.hasGroup);
  EXPECT_EQ(std::make_pair(std::string("0"), std::string("0")), v.mulBase(c.n)) << "n G";
  const std::string k = RandomScalar(c.n);
  EXPECT_EQ(OsslMul(c, k, c.gx, c.gy), v.mulBase(k)) << "k = " << k;
}

TEST(NamedCurveParams, EveryCurveIsOpensslsInEveryFlagAndMode) {
  for (const CurveRow& row : kCurveRows) {
    const OsslCurve c = OsslNamedCurve(row.nid);
    ASSERT_NE(nullptr, c.group) << row.name;
    for (uint8_t precompute : {0, 1, 2}) {
      for (int32_t mode : {0, 1, 2, 3, 4, 5, -1}) {
        const std::string what =
            std::string(row.name) + " flag " + std::to_string(precompute) + " mode " + std::to_string(mode);
        const CurveView v = MakeNamed(row, precompute, mode);
        const bool offered = precompute <= 1 && (mode == 0 || mode == 1 || mode == 4);
        if (!offered) {
          EXPECT_EQ(-5, v.status) << what;
          EXPECT_EQ(nullptr, v.object) << what;
          continue;
        }
        ASSERT_EQ(0, v.status) << what;
        EXPECT_EQ(precompute, v.precompute) << what;
        EXPECT_EQ(mode, v.mode) << what;
        EXPECT_TRUE(v.hasCurve) << what;
        EXPECT_EQ(precompute == 1, v.table != nullptr) << what;
        EXPECT_NE(nullptr, v.entry) << what;
        ExpectOpensslCurve(v, c, what);
      }
    }
  }
}

TEST(NamedCurveParams, GettersAnswerTheShapesNumbers) {
  for (const CurveRow& row : kCurveRows) {
    SCOPED_TRACE(row.name);
    const CurveView v = MakeNamed(row, 0, 0, 1);
    ASSERT_EQ(0, v.status);
    EXPECT_EQ(row.bits, v.bits);
    EXPECT_EQ(row.smallA, v.smallA);
    EXPECT_EQ(row.smallB, v.smallB);
    EXPECT_EQ(row.h, v.h);
    // Only the binary classes keep the auxiliary flag.
    EXPECT_EQ(row.family == CurveFamily::kFipsBinary ? 1 : 0, v.aux);
  }
}

TEST(NamedCurveParams, IndexOfAnotherSizeIsRefused) {
  for (const CurveRow& row : kCurveRows) {
    CurveRow wrong = row;
    wrong.index = row.index == 0 ? 1 : 0;
    EXPECT_EQ(-5, MakeNamed(wrong, 0, 0).status) << row.name;
    wrong.index = 99;
    EXPECT_EQ(-5, MakeNamed(wrong, 0, 0).status) << row.name;
  }
}

TEST(NamedCurveParams, StoredTablesAreTheComputedOnes) {
  for (const char* name : {"P-256", "P-521", "B-283", "B-571"}) {
    SCOPED_TRACE(name);
    const CurveView v = MakeNamed(CurveNamed(name), 1, 0);
    ASSERT_EQ(0, v.status);
    ASSERT_NE(nullptr, v.table);
    EXPECT_EQ(0, v.tableDifferences()) << "entries that differ from the table computed from G";
  }
}

TEST(NamedCurveParams, GroupsOfOneCurveShareOneTable) {
  for (const CurveRow& row : kCurveRows) {
    SCOPED_TRACE(row.name);
    for (int32_t mode : {0, 4}) {
      const CurveView first = MakeNamed(row, 1, mode);
      const CurveView second = MakeNamed(row, 1, mode);
      ASSERT_EQ(0, first.status);
      EXPECT_EQ(first.table, second.table);
      EXPECT_NE(first.object, second.object);
    }
  }
  // Objects made at once on several threads find one table.
  const CurveRow& row = CurveNamed("brainpoolP384t1");
  std::vector<const void*> tables(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < tables.size(); ++i) threads.emplace_back([&, i] { tables[i] = MakeNamed(row, 1, 0).table; });
  for (auto& t : threads) t.join();
  for (const void* t : tables) EXPECT_EQ(tables[0], t);
  EXPECT_NE(nullptr, tables[0]);
}

// The field of n is made once per curve and process: objects alive side by
// side, made one after the other or at once on several threads, hold the
// same one, and it outlives the objects that made it.
TEST(NamedCurveParams, ObjectsOfOneCurveShareOneOrderField) {
  for (const CurveRow& row : kCurveRows) {
    SCOPED_TRACE(row.name);
    const void* gone = MakeNamed(row, 0, 0).orderField;
    const CurveView first = MakeNamed(row, 0, 0);
    const CurveView second = MakeNamed(row, 1, 4);
    ASSERT_EQ(0, second.status);
    EXPECT_NE(nullptr, first.orderField);
    EXPECT_EQ(gone, first.orderField);
    EXPECT_EQ(first.orderField, second.orderField);
    EXPECT_EQ(first.n, second.n);
  }
  const CurveRow& row = CurveNamed("P-256");
  std::vector<CurveView> views(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < views.size(); ++i) threads.emplace_back([&, i] { views[i] = MakeNamed(row, 0, 0); });
  for (auto& t : threads) t.join();
  for (const CurveView& v : views) EXPECT_EQ(views[0].orderField, v.orderField);
  // The shared field is the field of the curve's order.
  FpParams<256> named;
  ASSERT_EQ(0, CreateFIPS1863FpParams<256>(row.index, 0, 0, named));
  EXPECT_EQ(0, std::memcmp(named->GetOrderField()->GetModulus()->w, named->GetOrder()->w, sizeof(TBigNum<256>::w)));
}

TEST(NamedCurveParams, NewBasePointRebuildsGroupAndTable) {
  for (const char* name : {"P-256", "B-283", "secp256k1", "brainpoolP256r1"}) {
    SCOPED_TRACE(name);
    const CurveRow& row = CurveNamed(name);
    const OsslCurve c = OsslNamedCurve(row.nid);
    CurveView v = MakeNamed(row, 1, 0);
    ASSERT_EQ(0, v.status);
    const void* standardTable = v.table;
    SeededRng rng;
    ASSERT_EQ(0, v.generateBasePoint(&rng));
    v.reread(v);
    EXPECT_NE(c.gx, v.gx);
    EXPECT_EQ(nullptr, v.entry);
    EXPECT_NE(standardTable, v.table);
    EXPECT_EQ(std::make_pair(std::string("0"), std::string("0")), v.mulBase(c.n));
    const std::string k = RandomScalar(c.n);
    EXPECT_EQ(OsslMul(c, k, v.gx, v.gy), v.mulBase(k));
    EXPECT_EQ(-14, v.generateBasePoint(nullptr));
  }
}

}  // namespace
}  // namespace cryptolib::test
