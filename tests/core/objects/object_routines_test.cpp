// Shared routines over PKI objects: profile identifier, policy names,
// directory attributes, the database name of the signature algorithm and
// the user identifier.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <string>

#include "core/common/core_settings.h"
#include "core/objects/routines_object.h"
#include "core/ext/own_ext_methods.h"
#include "core/objects/attr_getters.h"
#include "core/objects/object_routines.h"
#include "core/oid/national_objects.h"
#include "core/oid/oid_table.h"
#include "core/profiles/profile_list.h"
#include "core/velmar_engine/gost_mac.h"

namespace {

// Feeds in-memory certificates to the shared object routines and compares what they read with
// known values. ExtStack collects encoded extensions, RoutinesObject puts them with a subject into
// a certificate, and the routine under test reads them back through the object's overrides. User
// identifiers are checked against macOfJoined, which recomputes the MAC from the exact text the
// routine should have assembled. Attribute names live in a program-wide table, so the suite
// registers them once before its first test.
class ObjectRoutines : public ::testing::Test {
 protected:
  // addDirAttributes finds these attributes with OBJ_sn2nid, so they have to be registered before
  // a test builds an extension from them.
  static void SetUpTestSuite() {
    VyXOidTable().addOID("DRFOU_Code", "DRFOU code", "1.2.804.2.1.1.1.11.1.4.1.1", 0);
    VyXOidTable().addOID("vyTestAttrA", "test attribute A", "1.3.6.1.4.1.32473.99.1", 0);
    VyXOidTable().addOID("vyTestAttrB", "test attribute B", "1.3.6.1.4.1.32473.99.2", 0);
  }
};

void addProfileExt(ExtStack& exts, const char* oid) {
  VPKIX_PROFILE* p = VPKIX_PROFILE_new();
  // VPKIX_PROFILE_new has already put an object here; it is released before the pointer is
  // overwritten. add() encodes the value, so p is freed afterwards.
  ASN1_OBJECT_free(p->profileObject);
  p->profileObject = OBJ_txt2obj(oid, 1);
  exts.add(vyNid(VyObj::ExtCertProfile), p);
  VPKIX_PROFILE_free(p);
}

void addDirAttributes(ExtStack& exts, const std::vector<std::pair<const char*, const char*>>& attrs) {
  STACK_OF(X509_ATTRIBUTE)* sda = sk_X509_ATTRIBUTE_new_null();
  for (const auto& [sn, value] : attrs) {
    ASN1_STRING* s = ASN1_STRING_type_new(V_ASN1_UTF8STRING);
    ASN1_STRING_set(s, value, -1);
    // Ownership moves up step by step: the attribute takes the string and the stack takes the
    // attribute, so the single pop_free below releases them all.
    sk_X509_ATTRIBUTE_push(sda, X509_ATTRIBUTE_create(OBJ_sn2nid(sn), V_ASN1_UTF8STRING, s));
  }
  exts.add(NID_subject_directory_attributes, sda);
  sk_X509_ATTRIBUTE_pop_free(sda, X509_ATTRIBUTE_free);
}

// The MAC of the texts joined in the given order, as the identifier reads it.
uint64_t macOfJoined(const std::string& joined) {
  unsigned char mac[8] = {};
  VyX_makeImitDS(joined.data(), static_cast<unsigned>(joined.size()), dmmKey().bytes(), mac);
  uint64_t id = 0;
  // mac[0] ends up as the lowest byte: a MAC of 01 02 followed by six zero bytes reads as 0x0201.
  for (int i = 7; i >= 0; --i) id = id << 8 | mac[i];
  return id;
}

}  // namespace

TEST_F(ObjectRoutines, ProfileIdentifier) {
  ExtStack exts;
  addProfileExt(exts, "1.3.6.1.4.1.32473.2.1.12.263");
  RoutinesObject withProfile({{"CN", "A"}}, exts.s);
  TCString text("kept");
  getProfileIDStr(withProfile.getExtList(), text);
  EXPECT_STREQ(text.c_str(), "1.3.6.1.4.1.32473.2.1.12.263");
  // The number is the last arc of the OID, here 263.
  EXPECT_EQ(getProfileID(withProfile.getExtList()), 263);

  RoutinesObject without({{"CN", "A"}}, nullptr);
  // The assignment resets text and passes it on in one step. Without the extension the routine
  // must leave the caller's text as it was, not clear it.
  getProfileIDStr(without.getExtList(), text = "kept");
  EXPECT_STREQ(text.c_str(), "kept");
  EXPECT_EQ(getProfileID(without.getExtList()), 0);
  EXPECT_EQ(getProfileID(nullptr), 0);
}

TEST_F(ObjectRoutines, PolicyShortNames) {
  CERTIFICATEPOLICIES* policies = sk_POLICYINFO_new_null();
  // OpenSSL knows the first OID as anyPolicy, so its short name is expected; the second has no
  // registered name and comes back in dotted form.
  for (const char* oid : {"2.5.29.32.0", "1.3.6.1.4.1.32473.7.7"}) {
    POLICYINFO* info = POLICYINFO_new();
    ASN1_OBJECT_free(info->policyid);
    info->policyid = OBJ_txt2obj(oid, 1);
    sk_POLICYINFO_push(policies, info);
  }
  ExtStack exts;
  exts.add(NID_certificate_policies, policies);
  CERTIFICATEPOLICIES_free(policies);
  RoutinesObject obj({{"CN", "A"}}, exts.s);

  TCStringList names;
  ASSERT_TRUE(getPolicyShortNames(obj.getExtList(), names));
  ASSERT_EQ(names.count(), 2);
  EXPECT_STREQ(names.textAt(0), OBJ_nid2sn(NID_any_policy));
  EXPECT_STREQ(names.textAt(1), "1.3.6.1.4.1.32473.7.7");

  RoutinesObject none({{"CN", "A"}}, nullptr);
  TCStringList empty;
  EXPECT_FALSE(getPolicyShortNames(none.getExtList(), empty));
}

TEST_F(ObjectRoutines, DirectoryAttributesComeBackWhole) {
  // Values holding the separators of the printed form, and one holding
  // another attribute's name, must not confuse the reading.
  ExtStack exts;
  // The order matters: vyTestAttrB comes first and its value contains "vyTestAttrA:", so a plain
  // text search for that name would return "wrong" instead of the real value of vyTestAttrA.
  addDirAttributes(exts, {{"vyTestAttrB", "vyTestAttrA:wrong"}, {"vyTestAttrA", "Kyiv, Khreshchatyk; 1"},
                          {"DRFOU_Code", "1234567890"}});
  RoutinesObject obj({{"CN", "A"}}, exts.s);

  EXPECT_STREQ(getSubjectDirAttributeStrBySN(&obj, "vyTestAttrA").c_str(), "Kyiv, Khreshchatyk; 1");
  EXPECT_STREQ(getSubjectDirAttributeStrBySN(&obj, "vyTestAttrB").c_str(), "vyTestAttrA:wrong");
  EXPECT_STREQ(getSubjectDirAttributeStrBySN(&obj, "DRFOU_Code").c_str(), "1234567890");
  // This look-up goes by the caption given to addOID, while the BySN one goes by the short name.
  EXPECT_STREQ(getSubjectDirAttributeStr(&obj, "DRFOU code").c_str(), "1234567890");
  EXPECT_TRUE(getSubjectDirAttributeStrBySN(&obj, "unknownShortName").empty());
  EXPECT_TRUE(getSubjectDirAttributeStr(&obj, "no such caption").empty());

  // The named getters read the same values.
  EXPECT_STREQ(getX509Par("ext_DRFOUCode", &obj).c_str(), "1234567890");

  RoutinesObject none({{"CN", "A"}}, nullptr);
  EXPECT_TRUE(getSubjectDirAttributeStrBySN(&none, "DRFOU_Code").empty());
}

TEST_F(ObjectRoutines, ExtensionText) {
  ASN1_OCTET_STRING* ski = ASN1_OCTET_STRING_new();
  const unsigned char id[] = {0xAB, 0xCD, 0x01};
  ASN1_OCTET_STRING_set(ski, id, sizeof id);
  ExtStack exts;
  exts.add(NID_subject_key_identifier, ski);
  ASN1_OCTET_STRING_free(ski);
  RoutinesObject obj({{"CN", "A"}}, exts.s);

  // The name is given with its colon. An absent extension, a name without a colon and a null
  // object all give an empty text below.
  EXPECT_STREQ(getExtText(&obj, "subjectKeyIdentifier:").c_str(), "AB:CD:01");
  EXPECT_TRUE(getExtText(&obj, "basicConstraints:").empty());
  EXPECT_TRUE(getExtText(&obj, "no colon").empty());
  EXPECT_TRUE(getExtText(nullptr, "subjectKeyIdentifier:").empty());
}

TEST_F(ObjectRoutines, AlgorithmDatabaseName) {
  const int le = vyNid(VyObj::Dstu4145le);
  const int be = vyNid(VyObj::Dstu4145be);
  const int k256 = vyNid(VyObj::Dstu4145leK256);
  // NID 0 means undefined. Were le 0, the first row would ask the same question as the last one
  // and expect another answer.
  ASSERT_NE(le, 0);
  // Both byte orders of the key share one name, while the k256 signature gives its own, spelled
  // with a small d. Pairs outside the national algorithms give OpenSSL's short name, and an
  // unknown pair gives an empty text.
  struct {
    int key, sign;
    const char* expected;
  } rows[] = {
      {le, le, "Dstu4145WithGost34311"},
      {be, be, "Dstu4145WithGost34311"},
      {le, k256, "dstu4145WithDstu7564"},
      {NID_X9_62_id_ecPublicKey, NID_ecdsa_with_SHA256, "ecdsa-with-SHA256"},
      {NID_rsaEncryption, NID_sha256WithRSAEncryption, "RSA-SHA256"},
      {0, 0, ""},
  };
  for (const auto& row : rows) {
    RoutinesObject obj({{"CN", "A"}}, nullptr);
    obj.keyNid = row.key;
    obj.signNid = row.sign;
    EXPECT_STREQ(getAlgDBName(&obj), row.expected) << row.key << " " << row.sign;
  }
}

TEST_F(ObjectRoutines, UserIdFromSortedSubject) {
  RoutinesObject a({{"CN", " Ivan Petrenko "}, {"O", "Org"}, {"serialNumber", "TINUA-1234567890"}}, nullptr);
  // Differs from a in entry order, letter case and outer spaces only, so the identifier must be
  // the same.
  RoutinesObject b({{"serialNumber", "TINUA-1234567890"}, {"O", "ORG"}, {"CN", "IVAN PETRENKO"}}, nullptr);
  RoutinesObject other({{"CN", "Ivan Petrenko"}, {"O", "Org2"}}, nullptr);

  const uint64_t id = makeUserID(&a);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(makeUserID(&b), id);
  EXPECT_NE(makeUserID(&other), id);
  // Texts in bytewise order, upper-cased and trimmed, joined without separators.
  EXPECT_EQ(id, macOfJoined(std::string("IVAN PETRENKO") + "ORG" + "TINUA-1234567890"));

  // Nothing to read gives 0, not the MAC of an empty text, and the serial made from it has no
  // bytes.
  RoutinesObject empty({}, nullptr);
  EXPECT_EQ(makeUserID(&empty), 0u);
  EXPECT_EQ(makeUserSerial(&empty).getLength(), 0);
}

TEST_F(ObjectRoutines, UserIdLeavesOutNtruaWithoutProfile) {
  const char* orgId = OBJ_nid2sn(vyNid(VyObj::AttrOrganizationIdentifier));
  ASSERT_NE(orgId, nullptr);
  RoutinesObject plain({{"CN", "Name"}}, nullptr);
  // An organization identifier starting with NTRUA is skipped when no profile asks for it, so both
  // subjects reduce to "NAME".
  RoutinesObject withNtrua({{"CN", "Name"}, {orgId, "NTRUA-12345678"}}, nullptr);
  EXPECT_EQ(makeUserID(&withNtrua), makeUserID(&plain));
}

TEST_F(ObjectRoutines, UserIdByProfile) {
  auto* p = new TCXProfileDescriptor("uidProfile", "Uid profile", "Uid profile", 77, "CN");
  // The mask names the subject fields to use, so O is left out. The profile number joins as text:
  // "77", "NAME", "S1".
  p->uidMask = "CN, subjSerial";
  registerXProfile(p);
  ExtStack exts;
  // The last arc, 77, is what ties the certificate to the profile registered above.
  addProfileExt(exts, "1.3.6.1.4.1.32473.2.1.12.77");
  RoutinesObject obj({{"CN", "name"}, {"O", "ignored"}, {"serialNumber", "s1"}}, exts.s);
  EXPECT_EQ(makeUserID(&obj), macOfJoined(std::string("77") + "NAME" + "S1"));

  // The registry keeps the pointer it was given, so changes made through p take effect at once.
  p->flags |= pfNativeCapt4UID;
  p->uidCaption = "OWN CAPTION";
  RoutinesObject native({{"CN", "name"}, {"serialNumber", "s1"}}, exts.s);
  // The caption replaces the number and is sorted with the other texts, landing between "NAME" and
  // "S1" instead of in front.
  EXPECT_EQ(makeUserID(&native), macOfJoined(std::string("NAME") + "OWN CAPTION" + "S1"));

  // Without fields the subject is read; the NTRUA entry only with its flag.
  p->uidMask.clear();
  // Plain assignment also drops pfNativeCapt4UID, so "77" is back in the joined text.
  p->flags = pfUseNTRUAinUserID;
  const char* orgId = OBJ_nid2sn(vyNid(VyObj::AttrOrganizationIdentifier));
  RoutinesObject ntrua({{"CN", "n"}, {orgId, "NTRUA-1"}}, exts.s);
  EXPECT_EQ(makeUserID(&ntrua), macOfJoined(std::string("77") + "N" + "NTRUA-1"));
  // The profile would otherwise stay registered for tests that run later in the same process.
  unRegisterXProfile(77);
}

TEST_F(ObjectRoutines, UserSerialIsMinimalIntegerContent) {
  RoutinesObject obj({{"CN", "Serial owner"}}, nullptr);
  const uint64_t id = makeUserID(&obj);
  ASSERT_NE(id, 0u);
  ASN1_INTEGER* expected = ASN1_INTEGER_new();
  // OpenSSL stores the value big-endian without leading zero bytes: 0x0102 becomes the two bytes
  // 01 02.
  ASN1_INTEGER_set_uint64(expected, id);
  const TCASN1OctetString serial = makeUserSerial(&obj);
  // The lengths must agree before memcmp may read that many bytes from both sides.
  ASSERT_EQ(serial.getLength(), ASN1_STRING_length(expected));
  EXPECT_EQ(std::memcmp(serial.getData(), ASN1_STRING_get0_data(expected), serial.getLength()), 0);
  ASN1_INTEGER_free(expected);

  // The object base makes its user identifier with it.
  EXPECT_EQ(obj.getUserID().getLength(), serial.getLength());
  EXPECT_EQ(std::memcmp(obj.getUserID().getData(), serial.getData(), serial.getLength()), 0);
}
