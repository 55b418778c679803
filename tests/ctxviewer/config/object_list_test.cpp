// The object list: reading objects from a file made here, registration
// through the shared OID table (judged by OpenSSL's own object table), free
// OIDs below the base, and saving.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <fstream>
#include <string>

#include "core/ext/ext_entry.h"
#include "core/oid/oid_table.h"
#include "ctxviewer/config/object_list.h"
#include "rtl/files.h"
#include "tests/support/process_temp_dir.h"

namespace {

std::string objectFile(const std::string& name, const std::string& body) {
  const std::string dir = vytest::ProcessTempDir() + name;
  std::ofstream(dir + ".xcfg") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << body;
  return dir + ".xcfg";
}

TEST(ObjectList, ReadsAndRegistersObjects) {
  const std::string file = objectFile(
      "objects", "<objects oid=\"1.3.6.1.4.1.99999.7\">\n"
                 "  <vyTestPolicy ln=\"Test policy\" oid=\"1.3.6.1.4.1.99999.7.1\" valtype=\"str\" critical=\"Yes\"/>\n"
                 "  <vyTestFlags ln=\"Test flags\" oid=\"1.3.6.1.4.1.99999.7.3\" ekuValue=\"1A\"/>\n"
                 "  <vyNoLongName oid=\"1.3.6.1.4.1.99999.7.4\"/>\n"
                 "  <vyBasicConstraints ln=\"Own basic constraints\" oid=\"2.5.29.19\" valtype=\"bool\"/>\n"
                 "</objects>\n");
  TVyXOIDsList list;
  ASSERT_EQ(list.loadList(file.c_str(), false), 0);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.getBaseOID().value_or(""), "1.3.6.1.4.1.99999.7");

  struct Case {
    const char* sn;
    bool complete;
    int valueType;
    bool critical;
    const char* format;
  };
  const Case cases[] = {
      {"vyTestPolicy", true, 1, true, "!vyTestPolicy?str|Test policy:"},
      {"vyTestFlags", true, 26, false, nullptr},
      {"vyNoLongName", false, 0, false, nullptr},
      {"vyBasicConstraints", true, 2, false, "vyBasicConstraints?bool|Own basic constraints:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sn);
    TVyXOIDNode* node = list.findByShortName(c.sn);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->readAttributes(), c.complete);
    EXPECT_EQ(node->valueType(), c.valueType);
    EXPECT_EQ(node->critical(), c.critical);
    if (c.format != nullptr) {
      EXPECT_EQ(node->getExtensionFormat(), c.format);
    }
  }
  // The object without a long name stays in the list but is not registered.
  EXPECT_EQ(list.registerAll(true), 3);
  EXPECT_EQ(list.findByShortName("vyNoLongName")->nid(), 0);
  EXPECT_EQ(OID_descrBySN("vyNoLongName"), nullptr);

  // New OIDs become objects of the crypto library; a known OID keeps its
  // number and the list's name binds to it through the shared table.
  const int policy = list.findByShortName("vyTestPolicy")->nid();
  ASSERT_NE(policy, 0);
  EXPECT_EQ(OBJ_txt2nid("1.3.6.1.4.1.99999.7.1"), policy);
  EXPECT_STREQ(OBJ_nid2sn(policy), "vyTestPolicy");
  EXPECT_EQ(list.findByShortName("vyBasicConstraints")->nid(), NID_basic_constraints);
  ASSERT_NE(OID_descrBySN("vyBasicConstraints"), nullptr);
  EXPECT_EQ(OID_descrBySN("vyBasicConstraints")->nid, NID_basic_constraints);
  EXPECT_STREQ(OBJ_nid2sn(NID_basic_constraints), "basicConstraints");
  // Registered with their formats, the objects are known extensions.
  ASSERT_NE(getRegisteredExtList(), nullptr);
  EXPECT_NE(getRegisteredExtList()->findEntry("vyTestPolicy"), nullptr);

  EXPECT_EQ(list.findByOID("1.3.6.1.4.1.99999.7.3"), list.findByShortName("vyTestFlags"));
  EXPECT_EQ(list.findByLongName("TEST FLAGS"), list.findByShortName("vyTestFlags"));
  EXPECT_EQ(list.findByLongName("none"), nullptr);
  // 1.2.3-style bases: .1 and .3 are taken, .2 is the next free one.
  EXPECT_EQ(list.nextFreeOID(), "1.3.6.1.4.1.99999.7.2");
}

TEST(ObjectList, AddsObjectsAndSaves) {
  const std::string file = objectFile("added", "<objects/>\n");
  TVyXOIDsList list;
  ASSERT_EQ(list.loadList(file.c_str(), false), 0);
  EXPECT_FALSE(list.getBaseOID().has_value());
  ASSERT_TRUE(list.setBaseOID("1.3.6.1.4.1.99999.8"));
  auto* node = new TVyXOIDNode("vyAdded");
  node->setOID(list.nextFreeOID());
  node->setLongName("Added object");
  node->setCritical(false);
  node->setValueType(3);
  ASSERT_TRUE(list.addObject(node, true));
  EXPECT_NE(node->nid(), 0);
  auto* incomplete = new TVyXOIDNode("vyIncomplete");
  EXPECT_FALSE(list.addObject(incomplete, true));  // refused: deleted, not added

  TVyXOIDsList again;
  ASSERT_EQ(again.loadList(file.c_str(), true), 0);
  ASSERT_EQ(again.count(), 1);
  TVyXOIDNode* loaded = again.findByShortName("vyAdded");
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(loaded->readAttributes());
  EXPECT_EQ(loaded->oid().value_or(""), "1.3.6.1.4.1.99999.8.1");
  EXPECT_EQ(loaded->valueType(), 3);
  EXPECT_EQ(loaded->getAttribute("critical")->value(), "No");
  EXPECT_EQ(again.nextFreeOID(), "1.3.6.1.4.1.99999.8.2");

  // The list beside a descriptor registers its objects.
  const std::string folder = vytest::ProcessTempDir() + "descriptor";
  ASSERT_EQ(makeDirectory(folder.c_str()), 0);
  ASSERT_EQ(copyFile(file.c_str(), (folder + "/VyX509_objects.xcfg").c_str()), 0);
  EXPECT_TRUE(loadObjectList(folder.c_str()));
  EXPECT_FALSE(loadObjectList((folder + "/none").c_str()));
}

}  // namespace
