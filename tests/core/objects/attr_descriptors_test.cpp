// Attribute descriptors, a profile's excluded attributes applied to names and
// extensions, and the owner-code rule.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <memory>

#include "api/db/obj_info.h"
#include "core/csp_contract/csp_contract.h"
#include "core/ext/ext_fixture.h"
#include "core/ext/own_ext_methods.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/attr_descriptors.h"
#include "core/objects/attr_getters.h"
#include "core/objects/test_cert_object.h"
#include "core/oid/national_objects.h"
#include "core/oid/oid_table.h"
#include "core/x509/owner_codes.h"
#include "core/xml/xml_node.h"
#include "tests/support/oracle.h"

namespace {

class Exclusions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vyBindNationalObjects();
    registerCoreExtensionMethods();
    VyXOidTable().addOID("DRFOU_Code", "DRFOU code", "1.2.804.2.1.1.1.11.1.4.1.1", 0);
    VyXOidTable().addOID("EDRPOU_Code", "EDRPOU code", "1.2.804.2.1.1.1.11.1.4.2.1", 0);
    initDefXAttrGetters();
  }
};

std::vector<int> sanKinds(const TX509v3ExtList& list) {
  std::vector<int> out;
  auto* names = static_cast<GENERAL_NAMES*>(list.d2iExt(NID_subject_alt_name));
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) out.push_back(sk_GENERAL_NAME_value(names, i)->type);
  GENERAL_NAMES_free(names);
  return out;
}


}  // namespace

TEST_F(Exclusions, Descriptors) {
  EXPECT_STREQ(getAttrNameByFlag(0x100000000), "unzr");
  EXPECT_EQ(getAttrNameByFlag(0x3), nullptr);
  EXPECT_EQ(getAttrDescriptorByName("subj.DRFOU_Code"), getAttrDescriptorByIndex(8));
  EXPECT_EQ(getAttrDescriptorByName("x.CN"), getAttrDescriptorByIndex(1));
  EXPECT_EQ(getAttrDescriptorByName("cn"), nullptr);
  EXPECT_EQ(getAttrDescriptorByIndex(15)->name, nullptr);
  EXPECT_EQ(getAttrDescriptorByIndex(16), nullptr);

  TVyX509ObjInfo record;
  record.setSubjectCommonName("<b>Name</b>");
  record.setSubjectEMail("a@b");
  record.setLockPassword("hold-phrase");
  TCString html;
  getHiddenAttrsHTMLView(&record, html);
  EXPECT_TRUE(html.startsWith("<table cellspacing=0 cellpadding=5 width = 95%>")) << html.c_str();
  EXPECT_NE(html.pos("&lt;b&gt;Name&lt;/b&gt;"), -1) << html.c_str();
  EXPECT_NE(html.pos("<b>Эл.почта:</b>"), -1) << html.c_str();
  EXPECT_NE(html.pos("<b>Полное имя:</b>"), -1) << html.c_str();
  EXPECT_EQ(html.pos("hold-phrase"), -1) << html.c_str();
  EXPECT_EQ(html.pos("Фраза для блокирования"), -1) << html.c_str();
}

TEST_F(Exclusions, ListsFromXml) {
  TCXMLNode root("excluded");
  auto* subject = new TCXMLNode("subject");
  subject->addAttribute("val", " CN ,\ttitle ");
  auto* sda = new TCXMLNode("subjectDirectoryAttributes");
  sda->addAttribute("val", "unzr");
  auto* empty = new TCXMLNode("subjectAltName");
  root.insert(subject);
  root.insert(sda);
  root.insert(empty);
  TCExcludedAttrList list;
  uint64_t flags = 7;
  EXPECT_TRUE(list.fromXML(&root, flags));
  EXPECT_EQ(flags, 0x1u | 0x80000000u | 0x100000000u);
  ASSERT_EQ(list.count(), 2);
  EXPECT_STREQ(list.find("subject")->attributes(), "CN,title");
  EXPECT_STREQ(list.find("subjectDirectoryAttributes")->attributes(), "unzr");

  list.addAttribute("subject", "CN");
  EXPECT_STREQ(list.find("subject")->attributes(), "CN,title");
  EXPECT_EQ(list.find("subject")->addAttribute("title"), nullptr);
  list.removeAttribute("subject", "CN");
  EXPECT_FALSE(list.find("subject")->removeAttribute("title"));
  EXPECT_STREQ(list.removeAttribute("subject", "none"), "");
  EXPECT_EQ(list.removeAttribute("nothing", "x"), nullptr);

  TCExcludedAttrList copy;
  copy.copyFrom(list);
  EXPECT_TRUE(copy.equal(&list));
  copy.addAttribute("subject", "O");
  EXPECT_FALSE(copy.equal(&list));

  // A list longer than the buffer is cut, never overrun.
  TCExcludedAttrExtDescriptor d("x");
  const std::string longList(400, 'a');
  d.setAttributesList(longList.c_str());
  EXPECT_EQ(strlen(d.attributes()), 255u);
  char small[8];
  d.getAttrList(small, sizeof small);
  EXPECT_STREQ(small, "aaaaaaa");
}

TEST_F(Exclusions, SubjectAndAltNames) {
  TVyX509Name subject;
  subject.addEntryByName("CN", "Name");
  subject.addEntryByName("title", "Boss");
  subject.addEntryByName("O", "Org");
  TCExcludedAttrList list;
  list.addDescriptor("subject", "CN, title");
  list.processSubject(subject);
  EXPECT_EQ(subject.entryCount(), 1);
  EXPECT_EQ(subject.getEntryByNid(NID_organizationName), "Org");

  struct {
    const char* exclude;
    std::vector<int> left;
  } rows[] = {{"email", {GEN_DNS, GEN_DIRNAME}},
              {"email,DNS", {GEN_DIRNAME}},
              {"dirName.O", {GEN_EMAIL, GEN_DNS, GEN_DIRNAME}},
              {"email,DNS,dirName.O,dirName.CN", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.exclude);
    TX509v3ExtList exts;
    exts.addExt(NID_basic_constraints, TCString("CA:FALSE"), nullptr);
    x509v3ext* san = new x509v3ext(NID_subject_alt_name, "@san",
                                   "email.1 = a@example.org\nDNS.1 = a.example\ndirName.1 = dn\n[dn]\nO = Org\nCN = Name");
    ASSERT_TRUE(san->isValid());
    exts.insert(san);
    TCExcludedAttrList l;
    l.addDescriptor("subjectAltName", row.exclude);
    l.processExtList(exts);
    EXPECT_EQ(sanKinds(exts), row.left);
    EXPECT_EQ(exts.byNid(NID_subject_alt_name) == nullptr, row.left.empty());
    EXPECT_NE(exts.byNid(NID_basic_constraints), nullptr);
    if (std::string(row.exclude) == "dirName.O") {
      auto* names = static_cast<GENERAL_NAMES*>(exts.d2iExt(NID_subject_alt_name));
      X509_NAME* dn = sk_GENERAL_NAME_value(names, 2)->d.directoryName;
      EXPECT_EQ(X509_NAME_entry_count(dn), 1);
      EXPECT_EQ(X509_NAME_get_index_by_NID(dn, NID_commonName, -1), 0);
      GENERAL_NAMES_free(names);
    }
  }
}

TEST_F(Exclusions, OwnerCodesMoveBetweenSubjectAndAttributes) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  exttest::TempDir dir;
  // Subject serialNumber with the code, no directory attribute.
  {
    int status = -1;
    keytest::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -keyout " +
                     dir / "k.pem" + " -subj /CN=A/serialNumber=TINUA-1234567890 -out " + dir / "c.pem",
                 &status);
    ASSERT_EQ(status, 0);
    TestCertObject cert;
    ASSERT_TRUE(cert.read((dir / "c.pem").c_str()));
    STACK_OF(X509_EXTENSION)* exts = nullptr;
    ASSERT_TRUE(checkSubjCDAFieldsExt(&cert, &exts));
    ASSERT_NE(exts, nullptr);
    auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(
        X509V3_get_d2i(exts, NID_subject_directory_attributes, nullptr, nullptr));
    ASSERT_EQ(sk_X509_ATTRIBUTE_num(attrs), 1);
    X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(attrs, 0);
    EXPECT_EQ(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(a)), OBJ_sn2nid("DRFOU_Code"));
    const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(a, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v->value.asn1_string->data), v->value.asn1_string->length),
              "1234567890");
    SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  }
  // The directory attribute without a serialNumber: the subject receives it.
  {
    SUBJECT_DIRECTORY_ATTRIBUTES* attrs = sk_X509_ATTRIBUTE_new_null();
    sk_X509_ATTRIBUTE_push(attrs, X509_ATTRIBUTE_create_by_NID(nullptr, OBJ_sn2nid("DRFOU_Code"),
                                                               V_ASN1_PRINTABLESTRING,
                                                               reinterpret_cast<const unsigned char*>("5556667778"), 10));
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    sk_X509_EXTENSION_push(exts, X509V3_EXT_i2d(NID_subject_directory_attributes, 0, attrs));
    SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
    exttest::writeCertWith(dir / "d.pem", exts);
    TestCertObject cert;
    ASSERT_TRUE(cert.read((dir / "d.pem").c_str()));
    checkSubjCDAFieldsExt(&cert, &exts);
    EXPECT_EQ(cert.getSubject().getEntryByNid(NID_serialNumber), "TINUA-5556667778");
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  }
}
