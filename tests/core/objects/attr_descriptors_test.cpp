// Attribute descriptors and the record's view of them, and the owner-code
// rule.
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
  // Runs once, before the first test of the suite. The tests find DRFOU_Code through OBJ_sn2nid,
  // which returns NID_undef for a name not registered by then.
  static void SetUpTestSuite() {
    vyBindNationalObjects();
    registerCoreExtensionMethods();
    VyXOidTable().addOID("DRFOU_Code", "DRFOU code", "1.2.804.2.1.1.1.11.1.4.1.1", 0);
    VyXOidTable().addOID("EDRPOU_Code", "EDRPOU code", "1.2.804.2.1.1.1.11.1.4.2.1", 0);
    initDefXAttrGetters();
  }
};

}  // namespace

TEST_F(Exclusions, Descriptors) {
  // This flag is bit 32, so flags need a type wider than 32 bits; a truncated one would become 0.
  // The next value, 0x3, joins two bits and has no name of its own.
  EXPECT_STREQ(getAttrNameByFlag(0x100000000), "unzr");
  EXPECT_EQ(getAttrNameByFlag(0x3), nullptr);
  EXPECT_EQ(getAttrDescriptorByName("subj.DRFOU_Code"), getAttrDescriptorByIndex(8));
  // Only the part after the dot selects the descriptor: the made-up prefix "x" finds the same kind
  // of match as "subj" above.
  EXPECT_EQ(getAttrDescriptorByName("x.CN"), getAttrDescriptorByIndex(1));
  EXPECT_EQ(getAttrDescriptorByName("cn"), nullptr);
  // Index 15 still yields a descriptor, but a nameless one, so a loop over the table must test the
  // name as well as the pointer. Index 16 yields null.
  EXPECT_EQ(getAttrDescriptorByIndex(15)->name, nullptr);
  EXPECT_EQ(getAttrDescriptorByIndex(16), nullptr);

  TVyX509ObjInfo record;
  // The markup in the name shows that values are escaped before they enter the table, while the
  // labels keep their own tags.
  record.setSubjectCommonName("<b>Name</b>");
  record.setSubjectEMail("a@b");
  record.setLockPassword("hold-phrase");
  TCString html;
  getHiddenAttrsHTMLView(&record, html);
  EXPECT_TRUE(html.startsWith("<table cellspacing=0 cellpadding=5 width = 95%>")) << html.c_str();
  EXPECT_NE(html.pos("&lt;b&gt;Name&lt;/b&gt;"), -1) << html.c_str();
  EXPECT_NE(html.pos("<b>Эл.почта:</b>"), -1) << html.c_str();
  EXPECT_NE(html.pos("<b>Полное имя:</b>"), -1) << html.c_str();
  // The lock phrase must stay out of the view altogether, both its value and, in the next check,
  // its label.
  EXPECT_EQ(html.pos("hold-phrase"), -1) << html.c_str();
  EXPECT_EQ(html.pos("Фраза для блокирования"), -1) << html.c_str();
}

// The code is copied whichever way it is absent: the subject holds it as "TINUA-" plus the digits,
// the directory attribute as the digits alone. Each block starts with one form and expects the
// other.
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
    // Starting from null, checkSubjCDAFieldsExt has to create the stack itself; the caller then
    // owns it and frees it at the end of the block.
    STACK_OF(X509_EXTENSION)* exts = nullptr;
    ASSERT_TRUE(checkSubjCDAFieldsExt(&cert, &exts));
    ASSERT_NE(exts, nullptr);
    // X509V3_get_d2i decodes a new object that the caller must free. The attribute and value read
    // from it below are borrowed, so they are used before that.
    auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(
        X509V3_get_d2i(exts, NID_subject_directory_attributes, nullptr, nullptr));
    ASSERT_EQ(sk_X509_ATTRIBUTE_num(attrs), 1);
    X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(attrs, 0);
    EXPECT_EQ(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(a)), OBJ_sn2nid("DRFOU_Code"));
    const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(a, 0);
    // An ASN.1 string is compared by its stored length, since a terminating zero is not part of
    // it. From TINUA-1234567890 only 1234567890 remains.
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
    // The extension holds an encoded copy, so the attributes can be freed here; exts stays in use
    // until the end of the block.
    SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
    exttest::writeCertWith(dir / "d.pem", exts);
    TestCertObject cert;
    ASSERT_TRUE(cert.read((dir / "d.pem").c_str()));
    checkSubjCDAFieldsExt(&cert, &exts);
    // The reverse of the first block: 5556667778 gains the prefix on its way into the subject.
    EXPECT_EQ(cert.getSubject().getEntryByNid(NID_serialNumber), "TINUA-5556667778");
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  }
}
