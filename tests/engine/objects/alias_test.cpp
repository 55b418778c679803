// The engine answers its own names for objects OpenSSL names otherwise, and
// keeps OpenSSL's numbers for them.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include "engine/common/engine_objects.h"

namespace {

using velmar::EngineObject;

TEST(EngineAliases, SystemNamesLeadToOpensslObjects) {
  const struct {
    const char* systemName;
    int stockNid;
    EngineObject row;
  } cases[] = {
      {"uacurve163", NID_uacurve0, EngineObject::kUaCurve163},
      {"uacurve431", NID_uacurve9, EngineObject::kUaCurve431},
      {"Gost28147ctr", NID_dstu28147_ofb, EngineObject::kGost28147Ctr},
      {"Gost28147cfb", NID_dstu28147_cfb, EngineObject::kGost28147Cfb},
      {"sha3_256", NID_sha3_256, EngineObject::kSha3_256},
      {"dstu4145le", NID_dstu4145le, EngineObject::kDstu4145le},
      {"dstu34311", NID_dstu34311, EngineObject::kDstu34311},
      {"hmacWithDstu34311", NID_hmacWithDstu34311, EngineObject::kHmacWithDstu34311},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(velmar::velmar_nid(c.row), c.stockNid) << c.systemName;
    EXPECT_EQ(velmar::velmar_nid_by_name(c.systemName), c.stockNid) << c.systemName;
  }
  for (int i = 0; i < velmar::kCurveCount; ++i) EXPECT_EQ(velmar::velmar_curve_nid(i), NID_uacurve0 + i);
  EXPECT_EQ(velmar::velmar_curve_nid(10), 0);
  // OpenSSL's own names still work; unknown names answer 0.
  EXPECT_EQ(velmar::velmar_nid_by_name("uacurve0"), NID_uacurve0);
  EXPECT_EQ(velmar::velmar_nid_by_name("no such object"), 0);
  EXPECT_EQ(velmar::velmar_nid_by_name(nullptr), 0);
}

TEST(EngineAliases, CreatedRowsAndTheSecondDstuRow) {
  const int created = velmar::velmar_nid(EngineObject::kDstu7624Cbc256);
  ASSERT_NE(created, 0);
  EXPECT_STREQ(OBJ_nid2sn(created), "Dstu7624cbc_256");
  EXPECT_EQ(velmar::velmar_nid_by_name("Dstu7624cbc_256"), created);
  EXPECT_EQ(velmar::velmar_nid(EngineObject::kDstu4145le2), 0);
  // Binding again finds every row and creates nothing; the error the host
  // had queued before is still there, and nothing else.
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 42);
  const unsigned long hostError = ERR_peek_last_error();
  const int next = OBJ_new_nid(0);
  EXPECT_EQ(velmar::velmar_register_object("1.2.804.2.1.1.1.1.1.3.5.2", "other", "other"), created);
  EXPECT_EQ(OBJ_new_nid(0), next);
  // A row whose names another OID holds stays unbound.
  EXPECT_EQ(velmar::velmar_register_object("1.3.6.1.4.1.32473.99.1", "Dstu7624cbc_256", "x"), 0);
  EXPECT_EQ(ERR_get_error(), hostError);
  EXPECT_EQ(ERR_get_error(), 0u);
}

}  // namespace
