// The extension wrapper and list: edits of key usage, extended key usage,
// statements and marks; enumeration; distribution points; escaped views.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "core/csp_contract/csp_contract.h"
#include "core/ext/ext_entry.h"
#include "core/ext/ext_fixture.h"
#include "core/ext/own_ext_methods.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/ossl_binding.h"

namespace {

// Fixture for lists that use national objects as well as the standard ones.
class ExtList : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite and not before each test, so the bindings and
  // registrations are shared by them.
  static void SetUpTestSuite() {
    vyBindNationalObjects();
    registerCoreExtensionMethods();
  }
  // Decodes the extended key usage into nids in their stored order, so tests can compare order as
  // well as content. The decoded copy belongs to this function. If decoding gives null, the stack
  // size is -1, the loop does not run and the result is empty.
  static std::vector<int> purposes(const TX509v3ExtList& list) {
    std::vector<int> out;
    auto* eku = static_cast<EXTENDED_KEY_USAGE*>(list.d2iExt(NID_ext_key_usage));
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) out.push_back(OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i)));
    EXTENDED_KEY_USAGE_free(eku);
    return out;
  }
};

}  // namespace

TEST_F(ExtList, ExtendedKeyUsageMarkers) {
  TX509v3ExtList list;
  const int temp = vyNid(VyObj::EkuStartCertificate);
  const int agreement = vyNid(VyObj::EkuMakeAgreementKeys);
  list.addEKUFlag(NID_client_auth);
  // Called twice on purpose: the expected list holds this purpose once.
  list.addEKUTempFlag();
  list.addEKUTempFlag();
  list.addEKUFlag(agreement);
  EXPECT_EQ(purposes(list), (std::vector<int>{NID_client_auth, temp, agreement}));
  EXPECT_TRUE(list.haseEKUTempFlag());
  EXPECT_FALSE(list.byNid(NID_ext_key_usage)->getCritical());
  // One call removes both the start certificate purpose and the agreement purpose, although the
  // latter was added by addEKUFlag; client authentication stays.
  EXPECT_NE(list.delEKUTempFlag(), nullptr);
  EXPECT_EQ(purposes(list), std::vector<int>{NID_client_auth});
  EXPECT_EQ(list.delEKUTempFlag(), nullptr) << "nothing left to remove";

  list.addEKUFlag(NID_server_auth);
  list.addEKUFlag(NID_code_sign);
  // The names come in another order than they were added and with a stray space. Null is returned
  // here as well as when nothing was removed, so byNid tells the two apart.
  EXPECT_EQ(list.delEKUObjectsBySns(" serverAuth, clientAuth,codeSigning"), nullptr)
      << "all purposes gone: the extension goes too";
  EXPECT_EQ(list.byNid(NID_ext_key_usage), nullptr);
}

TEST_F(ExtList, KeyUsageStatementsAndMark) {
  TX509v3ExtList list;
  ASN1_BIT_STRING* ku = ASN1_BIT_STRING_new();
  ASN1_BIT_STRING_set_bit(ku, 0, 1);
  list.addExt(NID_key_usage, ku, false);
  // The test frees its own bit string; the list is read later through its encoded extension.
  ASN1_BIT_STRING_free(ku);
  // The first mask holds the bits to set and the second the bits to clear, where mask bit n is bit
  // n of the key usage string. Starting from bit 0 alone, the result is bit 4 alone.
  EXPECT_EQ(list.chageKU(1u << 4 /* keyAgreement */, 1u << 0 /* digitalSignature */), 0);
  ASSERT_NE(list.byNid(NID_key_usage), nullptr);
  EXPECT_TRUE(list.byNid(NID_key_usage)->getCritical());
  auto* bits = static_cast<ASN1_BIT_STRING*>(list.d2iExt(NID_key_usage));
  EXPECT_FALSE(ASN1_BIT_STRING_get_bit(bits, 0));
  EXPECT_TRUE(ASN1_BIT_STRING_get_bit(bits, 4));
  ASN1_BIT_STRING_free(bits);

  const std::string compliance = vyObjDef(VyObj::QcsCompliance).shortName;
  const std::string sscd = vyObjDef(VyObj::QcsSscd).shortName;
  // Statements are given by short name, separated by commas; the retention period takes its number
  // after an equals sign.
  ASSERT_NE(list.addQCStatements((compliance + "," + sscd + "," +
                                  vyObjDef(VyObj::QcsRetentionPeriod).shortName + "=10").c_str()),
            nullptr);
  EXPECT_EQ(list.getQCStatementFlags(), 0x40u | 0x4000000u);
  EXPECT_NE(list.delQCStatement(sscd.c_str()), nullptr);
  // Removing the sscd statement clears 0x4000000, so that bit was its own. The two statements
  // still present account for 0x40 together.
  EXPECT_EQ(list.getQCStatementFlags(), 0x40u);
  list.delQCStatement(vyObjDef(VyObj::QcsRetentionPeriod).shortName);
  // Null here means that no statement is left, not that the name was unknown; the next check
  // confirms it.
  EXPECT_EQ(list.delQCStatement(compliance.c_str()), nullptr);
  EXPECT_EQ(list.byNid(NID_qcStatements), nullptr) << "the last statement takes the extension with it";

  list.set_private_certMarc(true);
  EXPECT_TRUE(list.is_private_cert());
  // Clearing the mark removes the whole extension instead of storing a false value.
  list.set_private_certMarc(false);
  EXPECT_FALSE(list.is_private_cert());
  EXPECT_EQ(list.byNid(vyNid(VyObj::ExtPrivateCertMark)), nullptr);
}

TEST_F(ExtList, BadExtensionStaysOutOfStacksAndViews) {
  ASN1_OCTET_STRING* nothing = ASN1_OCTET_STRING_new();
  X509_EXTENSION* bad = X509_EXTENSION_create_by_NID(nullptr, getPlyBadExtNid(), 0, nothing);
  ASN1_OCTET_STRING_free(nothing);
  ASSERT_NE(bad, nullptr);
  STACK_OF(X509_EXTENSION)* stack = sk_X509_EXTENSION_new_null();
  sk_X509_EXTENSION_push(stack, bad);
  // The wrapper is a temporary that dies at the end of this statement, so take() hands its
  // extension over to the stack, which frees it at the end.
  sk_X509_EXTENSION_push(stack, x509v3ext(NID_basic_constraints, TCString("critical,CA:TRUE"), nullptr).take());
  TX509v3ExtList list(stack);
  // The bad extension is still counted in the list; only the stack made from it and the HTML leave
  // it out.
  EXPECT_EQ(list.count(), 2);
  STACK_OF(X509_EXTENSION)* out = list.makeExtStack();
  EXPECT_EQ(sk_X509_EXTENSION_num(out), 1);
  TCString html;
  list.getHtml(html, true);
  // pos gives -1 when the text is absent; 0 would be a match at the very start.
  EXPECT_EQ(html.pos("ply"), -1);
  EXPECT_NE(html.pos("CA:TRUE"), -1) << html.c_str();
  EXPECT_NE(html.pos("color=\"red\""), -1) << "critical mark";
  sk_X509_EXTENSION_pop_free(out, X509_EXTENSION_free);
  sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free);
}

namespace {

// Filled by collect, which ignores its context argument, so a test has to clear it before
// enumerating.
std::vector<std::string> g_seen;
int collect(const char* oid, const char*, const char*, const void*, unsigned, void*) {
  g_seen.push_back(oid);
  return 1;
}
// A negative result from the callback has to come back from enumExts unchanged.
int stop(const char*, const char*, const char*, const void*, unsigned, void*) { return -1; }

}  // namespace

TEST_F(ExtList, Enumeration) {
  TX509v3ExtList list;
  list.addExt(NID_basic_constraints, TCString("CA:FALSE"), nullptr);
  list.addExt(NID_subject_key_identifier, TCString("0102"), nullptr);
  list.addExt(NID_key_usage, TCString("digitalSignature"), nullptr);
  g_seen.clear();
  // Semicolons separate the identifiers, while spaces, line breaks and empty items are skipped.
  // The list has no 1.2.3, so two extensions are visited; basic constraints are present but not
  // asked for.
  EXPECT_EQ(list.enumExts("2.5.29.14;\n 2.5.29.15 ;;1.2.3", collect, nullptr), 2);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"2.5.29.14", "2.5.29.15"}));
  EXPECT_EQ(list.enumExts("2.5.29.14;2.5.29.15", stop, nullptr), -1);
}

TEST_F(ExtList, DistributionPoints) {
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  x509v3ext cdp(NID_crl_distribution_points,
                TCString("URI:ldap://dir.example/CN=CA%20O=X?certificateRevocationList,"
                         "URI:http://crl.example/ca.crl,URI:ftp://ftp.example/ca.crl,URI:file:///tmp/ca.crl"),
                nullptr);
  ASSERT_TRUE(cdp.isValid());
  // The stack frees its elements at the end and cdp manages its own extension, so get(true) has to
  // give the stack one that it may own.
  sk_X509_EXTENSION_push(exts, cdp.get(true));
  struct {
    unsigned flags;
    std::vector<std::string> expected;  // last point first
  } rows[] = {
      {kCdpHttp, {"http://crl.example/ca.crl"}},
      {kCdpLdap | kCdpStripLdapDn, {"ldap://dir.example/?certificateRevocationList"}},
      {kCdpAny,
       {"file:///tmp/ca.crl", "ftp://ftp.example/ca.crl", "http://crl.example/ca.crl",
        "ldap://dir.example/CN=CA%20O=X?certificateRevocationList"}},
      {kCdpFreshest | kCdpHttp, {}},
  };
  for (const auto& row : rows) {
    // Adds the flags to a failure message, since the rows share the same checks.
    SCOPED_TRACE(row.flags);
    TCStringList out;
    EXPECT_EQ(getCDPList(exts, out, row.flags, 0), static_cast<int>(row.expected.size()));
    for (int i = 0; i < out.count(); ++i) EXPECT_EQ(out.at(i)->str(), row.expected[static_cast<size_t>(i)]);
  }
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
}

namespace {

int showBytes(const char*, const void* data, unsigned length, void*, char* text) {
  // The precision limits the read to length bytes, so the data needs no terminator; the output
  // takes at most 64 bytes with its own.
  snprintf(text, 64, "<%.*s>\nline two", static_cast<int>(length), static_cast<const char*>(data));
  return 0;
}

}  // namespace

TEST_F(ExtList, ViewsEscapeOutsideValues) {
  // A name from a certificate that carries markup.
  x509v3ext san(NID_subject_alt_name, TCString("email:<script>alert(1)</script>@x.example"), nullptr);
  ASSERT_TRUE(san.isValid());
  const TCString html = san.getHtml(true);
  EXPECT_EQ(html.pos("<script>"), -1) << html.c_str();
  EXPECT_NE(html.pos("&lt;script&gt;"), -1) << html.c_str();

  // A callback's text, line ends shown as breaks, its markup escaped.
  const int nid = OBJ_create("1.3.6.1.4.1.55555.1", "core3TestExt", "Test extension");
  addExtViewCbk(nid, showBytes, nullptr);
  // The two bytes AB encode as 04 02 41 42, and those four bytes become the extension's value. The
  // expected text shows AB alone, so the callback receives the inner content without tag and
  // length.
  ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char*>("AB"), 2);
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_OCTET_STRING(value, &der);
  ASN1_OCTET_STRING* wrapped = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(wrapped, der, n);
  x509v3ext own(X509_EXTENSION_create_by_NID(nullptr, nid, 0, wrapped), false);
  EXPECT_EQ(own.getValue(true).str(), "&lt;AB&gt;<br>line two");
  // The callback is kept by nid outside this extension, so it is taken away again before the test
  // ends.
  addExtViewCbk(nid, nullptr, nullptr);
  OPENSSL_free(der);
  ASN1_OCTET_STRING_free(value);
  ASN1_OCTET_STRING_free(wrapped);
}

TEST_F(ExtList, ConfigurationForms) {
  // Key usage is accepted by long names as well; the critical word sets the flag and does not
  // appear in the printed value.
  x509v3ext ku(NID_key_usage, TCString("critical,Digital Signature,Key Agreement"), nullptr);
  ASSERT_TRUE(ku.isValid());
  EXPECT_TRUE(ku.getCritical());
  EXPECT_EQ(ku.getValue(false).str(), "Digital Signature, Key Agreement");

  // The value refers to a section by name, and the last argument is the text of that section.
  x509v3ext san(NID_subject_alt_name, "critical,@san", "DNS.1 = a.example\nemail.1 = b@example.org");
  ASSERT_TRUE(san.isValid());
  EXPECT_TRUE(san.getCritical());
  EXPECT_NE(san.getValue(false).pos("a.example"), -1);

  // A section name that would add configuration text is refused.
  x509v3ext injected(NID_subject_alt_name, "@san]\nx=1\n[san", "DNS.1 = a.example");
  EXPECT_FALSE(injected.isValid());
  // maybe is not a boolean, so the text cannot be turned into a basic constraints value.
  x509v3ext broken(NID_basic_constraints, TCString("CA:maybe"), nullptr);
  EXPECT_FALSE(broken.isValid());
  EXPECT_NE(broken.get(), nullptr) << "an empty extension, not none";

  // The list keeps it but never writes it out.
  TX509v3ExtList list;
  list.addExt(NID_basic_constraints, TCString("CA:maybe"), nullptr);
  list.addExt(NID_key_usage, TCString("keyCertSign"), nullptr);
  STACK_OF(X509_EXTENSION)* out = list.makeExtStack();
  // One of the two added extensions is written out, and the next check shows that it is the valid
  // key usage.
  ASSERT_EQ(sk_X509_EXTENSION_num(out), 1);
  EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(sk_X509_EXTENSION_value(out, 0))), NID_key_usage);
  sk_X509_EXTENSION_pop_free(out, X509_EXTENSION_free);
}

namespace {

// The lookups below tie three things together: the name prefix TOK, the type 9 and the purpose
// serverAuth.
TCMediaDescriptor g_token{9, "TOK", "", "serverAuth", 9};
TCMediaDescriptor* tokenMedia(int type, bool) { return type == 9 ? &g_token : nullptr; }
// Compares just the first three characters, ignoring case, so TOK12345 gives type 9 and other
// prefixes give 0.
int tokenType(const char* name) { return strncasecmp(name, "TOK", 3) == 0 ? 9 : 0; }
const TVyXApiServices kTokenServices{tokenMedia, nullptr, tokenType, nullptr};

}  // namespace

TEST_F(ExtList, TokenKindPurposeAndDirectoryAttributeView) {
  // The table is set through a global call, so it is reset to null as soon as the token checks are
  // done.
  setVyXApiServices(&kTokenServices);
  TX509v3ExtList list;
  EXPECT_FALSE(list.addEKUTokenObject()) << "no token information yet";
  list.addExt(vyNid(VyObj::ExtTokenInfo), TCString("TOK12345"), nullptr);
  ASSERT_TRUE(list.byNid(vyNid(VyObj::ExtTokenInfo))->isValid());
  // The purpose is found in steps: the token information TOK12345 gives type 9, the type gives
  // g_token, and its serverAuth text becomes the purpose in the list.
  EXPECT_TRUE(list.addEKUTokenObject());
  EXPECT_EQ(purposes(list), std::vector<int>{NID_server_auth});
  setVyXApiServices(nullptr);

  x509v3ext sda(NID_subject_directory_attributes, TCString("telephoneNumber:+380,telephoneNumber:<1>"), nullptr);
  ASSERT_TRUE(sda.isValid());
  // The same attribute given twice is shown twice, each time with its name in bold. Only the value
  // is escaped, so <1> becomes entities while the view's own tags stay.
  EXPECT_EQ(sda.getValue(true).str(), "<b>telephoneNumber:</b> +380;<b> telephoneNumber:</b> &lt;1&gt;");
}

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The fields openssl reads from the extension's value.
Fields fieldsOf(X509_EXTENSION* ext) {
  // The folder lives until the function returns, so the fields are read before its destructor
  // deletes the file.
  exttest::TempDir dir;
  exttest::writeExtensionValue(dir / "sda.der", ext);
  return exttest::asn1Fields(dir / "sda.der");
}

// One PrintableString attribute, made without any text form.
X509_ATTRIBUTE* printableAttribute(const char* shortName, const std::string& value) {
  // The attribute takes over this string, so it is not freed here; the caller in turn owns the
  // attribute.
  ASN1_STRING* s = ASN1_STRING_type_new(V_ASN1_PRINTABLESTRING);
  ASN1_STRING_set(s, value.data(), static_cast<int>(value.size()));
  return X509_ATTRIBUTE_create(OBJ_sn2nid(shortName), V_ASN1_PRINTABLESTRING, s);
}

}  // namespace

// The owner's directory attributes have their OIDs and PrintableString values
// from the configuration form on.
TEST_F(ExtList, OwnerDirectoryAttributesFromConfiguration) {
  const struct {
    const char* name;
    std::string oid;
    const char* value;
  } rows[] = {
      {"DRFOU_Code", "1.2.804.2.1.1.1.11.1.4.1.1", "1234567890"},
      {"EDRPOU_Code", "1.2.804.2.1.1.1.11.1.4.2.1", "12345678"},
      {"unzr", "1.2.804.2.1.1.1.11.1.4.11.1", "19900101-01234"},
      {"velmarPSPNumber", vyObjDef(VyObj::DirPassportNumber).oid, "AB 123456"},
      {"cardID", vyObjDef(VyObj::DirCardId).oid, "000123456"},
      {"velmarExtUserID", vyObjDef(VyObj::DirExternalUserId).oid, "USER-7"},
  };
  // The configuration text and the expected fields grow in the same loop, so each row gives
  // name:value on one side and an OBJECT followed by a PRINTABLESTRING on the other, in the same
  // order.
  std::string conf;
  Fields expected;
  for (const auto& row : rows) {
    conf += std::string(conf.empty() ? "" : ",") + row.name + ":" + row.value;
    expected.emplace_back("OBJECT", row.oid);
    expected.emplace_back("PRINTABLESTRING", row.value);
  }
  // OpenSSL's own function is called here instead of the wrapper class, so the result depends on
  // the method registered for this nid.
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_directory_attributes, conf.c_str());
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(fieldsOf(ext), expected);
  X509_EXTENSION_free(ext);
}

// Repacking reads the values from the attributes themselves: characters that
// separate or reference in the configuration form stay as they were.
TEST_F(ExtList, RepackedDirectoryAttributesKeepEveryByte) {
  // The comma, semicolon, equals, dollar and at signs would split or redirect configuration text,
  // so a detour through that form would change these values.
  const std::string drfou = "12,34@5$6 x:y", unzr = "a=b;c,${x}@sect";
  SUBJECT_DIRECTORY_ATTRIBUTES* attrs = sk_X509_ATTRIBUTE_new_null();
  sk_X509_ATTRIBUTE_push(attrs, printableAttribute("DRFOU_Code", drfou));
  // No sub-entry below names this attribute, so it has to be missing from the repacked extension.
  sk_X509_ATTRIBUTE_push(attrs, printableAttribute("telephoneNumber", "+380441234567"));
  sk_X509_ATTRIBUTE_push(attrs, printableAttribute("unzr", unzr));
  X509_EXTENSION* ext = X509V3_EXT_i2d(NID_subject_directory_attributes, 0, attrs);
  // The extension already holds the encoded bytes, so the attributes can go.
  sk_X509_ATTRIBUTE_pop_free(attrs, X509_ATTRIBUTE_free);
  ASSERT_NE(ext, nullptr);

  TCXExtList list;
  // The order is the reverse of the one in the extension; the expected fields follow this list,
  // with unzr first.
  list.parse("subjectDirectoryAttributes:unzr, DRFOU_Code");
  X509_EXTENSION* repacked = repackSDAExt(ext, list);
  ASSERT_NE(repacked, nullptr);
  ASSERT_NE(repacked, ext) << "the entry's attributes make a new extension";
  // Repacking also stores the values it found in the list's sub-entries; index 1 is DRFOU_Code.
  EXPECT_EQ(list.at(0)->at(1)->getValue(), drfou);
  const Fields expected{{"OBJECT", vyObjDef(VyObj::DirUnzr).oid},
                        {"PRINTABLESTRING", unzr},
                        {"OBJECT", vyObjDef(VyObj::DirDrfouCode).oid},
                        {"PRINTABLESTRING", drfou}};
  EXPECT_EQ(fieldsOf(repacked), expected);

  // Without a value for any sub-entry the extension stays as it is.
  TCXExtList other;
  other.parse("subjectDirectoryAttributes:cardID");
  // The extension has no cardID, so the same pointer comes back and a single free is enough.
  EXPECT_EQ(repackSDAExt(repacked, other), repacked);
  X509_EXTENSION_free(repacked);
}
