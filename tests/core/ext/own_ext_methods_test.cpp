// The own extension methods: configuration text to DER and back to text,
// and every extension read by `openssl asn1parse` and `openssl x509 -text`.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstring>

#include "core/csp_contract/csp_contract.h"
#include "core/ext/ext_fixture.h"
#include "core/ext/own_ext_methods.h"
#include "core/ext/token_info.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_list.h"
#include "core/startup/ossl_startup.h"
#include "core/velmar_engine/ossl_binding.h"
#include "tests/support/oracle.h"

using namespace exttest;

namespace {

// The text is copied into the string before BIO_free, because BIO_get_mem_data only lends a
// pointer into the BIO's own buffer. The result of X509V3_EXT_print is not checked, so a print
// that fails shows up as missing text in the caller's comparison.
std::string printExt(X509_EXTENSION* ext) {
  BIO* b = BIO_new(BIO_s_mem());
  X509V3_EXT_print(b, ext, 0, 0);
  char* p = nullptr;
  const long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

// With an empty configuration database: methods reading raw text need one.
X509_EXTENSION* fromConf(int nid, const char* text) {
  // The context carries no issuer, subject, request or CRL, so only methods that work from the
  // text and the database can succeed here.
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
  CONF* db = NCONF_new(nullptr);
  X509V3_set_nconf(&ctx, db);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, text);
  // The extension already holds encoded DER at this point, so the database can go. The caller owns
  // the result, which is null when the method refuses the text; several tests rely on that null.
  NCONF_free(db);
  return ext;
}

// The one medium the fake services know. Its type and its compatible type differ on purpose, 7
// against 107, so a test can tell which of the two a lookup used.
TCMediaDescriptor g_media{7, "ABC", "", "velmarEkuPrint", 107};
// The compat flag selects which of the two numbers is compared: (7, false) finds the medium, while
// (7, true) compares 7 with 107 and gives null.
TCMediaDescriptor* mediaByType(int type, bool compat) {
  return static_cast<int>(compat ? g_media.compatType : g_media.mediaType) == type ? &g_media : nullptr;
}
// An unknown type gives an empty string and not null. Otherwise the pointer is into g_media's own
// string, so it stays valid as long as g_media is not changed.
const char* prefixByType(int type, bool compat) {
  TCMediaDescriptor* m = mediaByType(type, compat);
  return m == nullptr ? "" : m->tokenPfx.c_str();
}
// Only the first three characters count, in either case: "abc12ab-x" gives 7, "xyz123" gives 0,
// and "ab" gives 0 because its terminator is compared with the C.
int typeByName(const char* name) { return strncasecmp(name, "ABC", 3) == 0 ? 7 : 0; }
const char* version() { return "VyX509API v1.2.3.4"; }
// The address of this table is handed to setVyXApiServices, so it must outlive the tests; at
// namespace scope it does.
const TVyXApiServices kServices{mediaByType, prefixByType, typeByName, version};

class OwnExtensions : public ::testing::Test {
 protected:
  // Runs once for the whole suite and not before each test, so the tests share the bound objects,
  // the registered methods and the service table. A test that changes any of these has to put it
  // back.
  static void SetUpTestSuite() {
    vyBindNationalObjects();
    registerCoreExtensionMethods();
    setVyXApiServices(&kServices);
  }
  // Withdraws the fake token services, so suites that run later in the same program do not look up
  // media here.
  static void TearDownTestSuite() { setVyXApiServices(nullptr); }
};

}  // namespace

TEST_F(OwnExtensions, SubjectDirectoryAttributesFromConfiguration) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string attr = vyObjDef(VyObj::AttrPrintable1).shortName;
  // Three items go in and two come out: the unsupported CN is dropped without failing the
  // conversion. The middle name is taken from the object table, so the test follows that table.
  const std::string conf = "telephoneNumber:+380441234567," + attr + ":Київ,CN:skipped";
  X509_EXTENSION* ext = fromConf(NID_subject_directory_attributes, conf.c_str());
  ASSERT_NE(ext, nullptr);
  auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(X509V3_EXT_d2i(ext));
  ASSERT_NE(attrs, nullptr);
  ASSERT_EQ(sk_X509_ATTRIBUTE_num(attrs), 2) << "CN has no string type of its own here";
  // A plus sign and digits all belong to the PrintableString alphabet, so the narrower type is
  // chosen for this value.
  EXPECT_EQ(X509_ATTRIBUTE_get0_type(sk_X509_ATTRIBUTE_value(attrs, 0), 0)->type, V_ASN1_PRINTABLESTRING);
  EXPECT_EQ(X509_ATTRIBUTE_get0_type(sk_X509_ATTRIBUTE_value(attrs, 1), 0)->type, V_ASN1_UTF8STRING)
      << "Cyrillic letters make a UTF8String";
  // The decoded attributes are a separate structure; freeing them leaves ext usable for the
  // printing and the certificate below.
  SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
  const std::string text = printExt(ext);
  EXPECT_NE(text.find("telephoneNumber:+380441234567"), std::string::npos) << text;
  // The attribute went in under its short name and is printed under its long one. For
  // telephoneNumber the two read the same, so only this check shows the difference.
  EXPECT_NE(text.find(std::string(vyObjDef(VyObj::AttrPrintable1).longName) + ":Київ"), std::string::npos) << text;

  TempDir dir;
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  // The stack takes over ext here. It is released by the pop_free at the end of the test and must
  // not be freed on its own as well.
  sk_X509_EXTENSION_push(exts, ext);
  writeCertWith(dir / "c.pem", exts);
  const std::string seen = opensslReads(dir / "c.pem");
  EXPECT_NE(seen.find("X509v3 Subject Directory Attributes"), std::string::npos) << seen;
  EXPECT_NE(seen.find("UTF8STRING"), std::string::npos);
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
}

TEST_F(OwnExtensions, SubjectDirectoryAttributesWithSeveralValues) {
  SUBJECT_DIRECTORY_ATTRIBUTES* attrs = sk_X509_ATTRIBUTE_new_null();
  X509_ATTRIBUTE* two = X509_ATTRIBUTE_create_by_NID(nullptr, NID_telephoneNumber, V_ASN1_PRINTABLESTRING,
                                                     reinterpret_cast<const unsigned char*>("111"), 3);
  // This call adds a second value to the attribute's set; it does not replace "111".
  X509_ATTRIBUTE_set1_data(two, V_ASN1_PRINTABLESTRING, "222", 3);
  // The length is counted in bytes and not in letters: the six Cyrillic letters take 12 bytes in
  // UTF-8.
  X509_ATTRIBUTE* one = X509_ATTRIBUTE_create_by_NID(nullptr, NID_pseudonym, V_ASN1_UTF8STRING,
                                                     reinterpret_cast<const unsigned char*>("Псевдо"),
                                                     static_cast<int>(strlen("Псевдо")));
  // The order matters: the two-valued attribute comes first, so that a name wrongly dropped or
  // carried over would show in the attribute after it.
  sk_X509_ATTRIBUTE_push(attrs, two);
  sk_X509_ATTRIBUTE_push(attrs, one);
  const X509V3_EXT_METHOD* m = X509V3_EXT_get_nid(NID_subject_directory_attributes);
  ASSERT_NE(m, nullptr);
  // The method is called directly to see the name and value pairs before they are joined into
  // text. With a null list it starts a new one, which the test must free.
  STACK_OF(CONF_VALUE)* values = m->i2v(m, attrs, nullptr);
  // Four rows: a heading row and two value rows for the telephone numbers, then a single name and
  // value row for the pseudonym. The heading and the values under it carry no name.
  ASSERT_EQ(sk_CONF_VALUE_num(values), 4);
  auto at = [&](int i) { return sk_CONF_VALUE_value(values, i); };
  EXPECT_EQ(at(0)->name, nullptr);
  EXPECT_STREQ(at(0)->value, "telephoneNumber");
  EXPECT_EQ(at(1)->name, nullptr);
  EXPECT_STREQ(at(1)->value, "111");
  EXPECT_STREQ(at(2)->value, "222");
  EXPECT_STREQ(at(3)->name, "pseudonym") << "an attribute after a two-valued one keeps its name";
  EXPECT_STREQ(at(3)->value, "Псевдо");
  sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
  sk_X509_ATTRIBUTE_pop_free(attrs, X509_ATTRIBUTE_free);
}

TEST_F(OwnExtensions, QualifiedStatements) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  // The input mixes the edge cases: blanks before an entry, a port whose colon must not split the
  // URL, "xx" without a colon and "yy:" without a URL. The last two are dropped, which leaves two
  // entries.
  QCEuPDSList* pds = parseQCEuPDSList(" en:https://a.example/pds; uk:https://b.example:8443/x;xx;yy:");
  ASSERT_EQ(sk_QCEuPDS_num(pds), 2);
  const QCEuPDS* second = sk_QCEuPDS_value(pds, 1);
  // ASN.1 strings are compared with an explicit length, since their bytes need not be read as a
  // terminated C string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->lang->data), 2), "uk");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->pdsURL->data), second->pdsURL->length),
            "https://b.example:8443/x");
  QCEuPDSList_free(pds);

  QCStatements* st = QCStatements_new();
  const char* retention = vyObjDef(VyObj::QcsRetentionPeriod).shortName;
  const char* pdsName = vyObjDef(VyObj::QcsPds).shortName;
  const char* typeName = vyObjDef(VyObj::QcsType).shortName;
  ASSERT_EQ(addQCStatement(st, vyObjDef(VyObj::QcsCompliance).shortName, nullptr, false), 1);
  ASSERT_EQ(addQCStatement(st, retention, "15", false), 1);
  // With the last argument true, an existing statement is kept and the call still returns 1. The
  // period therefore stays 15, as the printed text confirms further down.
  ASSERT_EQ(addQCStatement(st, retention, "20", true), 1);
  ASSERT_EQ(addQCStatement(st, pdsName, "en:https://a.example/pds", false), 1);
  ASSERT_EQ(addQCStatement(st, typeName, "0.4.0.1862.1.6.1", false), 1);
  // Both refusals return 0 and must leave the list as it was: compliance, retention, PDS and type
  // make the four statements counted next.
  EXPECT_EQ(addQCStatement(st, typeName, "no-such-object", false), 0);
  EXPECT_EQ(addQCStatement(st, "no-such-statement", nullptr, false), 0);
  ASSERT_EQ(sk_QCStatement_num(st), 4) << "a refused type statement removes the old one only when made";
  // The two refused calls may leave entries in the thread's error queue; clearing it keeps them
  // out of the error check at the end of this test.
  ERR_clear_error();

  // The statements are only encoded, not taken over, so st stays with the test and is freed
  // separately from the extension.
  X509_EXTENSION* ext = X509V3_EXT_i2d(NID_qcStatements, 0, st);
  ASSERT_NE(ext, nullptr);
  const std::string text = printExt(ext);
  EXPECT_NE(text.find(": 15\n"), std::string::npos) << "keepExisting left the first period: " << text;
  EXPECT_NE(text.find(": en: https://a.example/pds\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0.4.0.1862.1.6.1"), std::string::npos) << text;

  TempDir dir;
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  sk_X509_EXTENSION_push(exts, ext);
  writeCertWith(dir / "c.pem", exts);
  const std::string seen = opensslReads(dir / "c.pem");
  EXPECT_NE(seen.find("https://a.example/pds"), std::string::npos) << seen;
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  QCStatements_free(st);

  // Configuration form: bare statement names only.
  const std::string conf = std::string(vyObjDef(VyObj::QcsCompliance).shortName) + "," +
                           vyObjDef(VyObj::QcsSscd).shortName;
  X509_EXTENSION* fromText = fromConf(NID_qcStatements, conf.c_str());
  ASSERT_NE(fromText, nullptr);
  X509_EXTENSION_free(fromText);
  // One unacceptable item refuses the whole list: the first two names are the ones that were
  // accepted just above.
  EXPECT_EQ(fromConf(NID_qcStatements, (conf + ",x:1").c_str()), nullptr);
  // The refusal must also queue an error with a reason. Which reason it is stays open here.
  EXPECT_EQ(ERR_GET_REASON(ERR_peek_error()) != 0, true);
  ERR_clear_error();
}

TEST_F(OwnExtensions, ProfileAndPrivateMark) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  // The number 2 is the key under which the profile is looked up by the rows below and removed
  // again by unRegisterXProfile.
  registerXProfile(new TCXProfileDescriptor("p2", "Профиль два", "профиля два", 2, ""));
  const int profileNid = vyNid(VyObj::ExtCertProfile);
  // The last arc of the OID is the profile number. 2 is registered and prints its name; 258, which
  // is 256 + 2, prints the same name followed by the whole number; 9 is not registered and falls
  // back to the OID text.
  struct {
    const char* oid;
    std::string shown;
  } rows[] = {{"1.3.6.1.4.1.32473.2.1.12.2", "Профиль два"},
              {"1.3.6.1.4.1.32473.2.1.12.258", "Профиль два, ID шаблона:258"},
              {"1.3.6.1.4.1.32473.2.1.12.9", "1.3.6.1.4.1.32473.2.1.12.9"}};
  TempDir dir;
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.oid);
    X509_EXTENSION* ext = fromConf(profileNid, row.oid);
    ASSERT_NE(ext, nullptr);
    auto* value = static_cast<VPKIX_PROFILE*>(X509V3_EXT_d2i(ext));
    // The expected number is read from the text after the last dot, so the second row gives 258
    // and not the 2 whose name it prints.
    EXPECT_EQ(profileNumberOf(value), atoi(strrchr(row.oid, '.') + 1));
    VPKIX_PROFILE_free(value);
    // The comparison is exact, so a stray line break or indent in the printed text would fail it.
    EXPECT_EQ(printExt(ext), row.shown);
    X509_EXTENSION_free(ext);
  }
  EXPECT_EQ(fromConf(profileNid, "no such profile"), nullptr);
  ERR_clear_error();
  // The profile registry outlives this test, so the entry is taken out again before other tests
  // run.
  unRegisterXProfile(2);

  // The accepted words are matched without regard to case, in Latin and Cyrillic letters. Anything
  // else, the empty text and "1" included, is not an error but encodes 0.
  struct {
    const char* text;
    long value;
  } marks[] = {{"yes", 1}, {"True", 1}, {"Да", 1}, {"ТАК", 1}, {"no", 0}, {"", 0}, {"1", 0}};
  for (const auto& mark : marks) {
    SCOPED_TRACE(mark.text);
    X509_EXTENSION* ext = fromConf(vyNid(VyObj::ExtPrivateCertMark), mark.text);
    ASSERT_NE(ext, nullptr);
    auto* v = static_cast<ASN1_INTEGER*>(X509V3_EXT_d2i(ext));
    EXPECT_EQ(ASN1_INTEGER_get(v), mark.value);
    EXPECT_EQ(printExt(ext), mark.value ? "Да" : "Нет");
    ASN1_INTEGER_free(v);
    // The stack gets a copy because ext itself is freed on the next line. Four of the seven rows
    // are true, so four marks go into the certificate.
    if (mark.value) sk_X509_EXTENSION_push(exts, X509_EXTENSION_dup(ext));
    X509_EXTENSION_free(ext);
  }
  // The loop freed its extensions, so a new one is made and handed straight to the stack. Profile
  // 2 is no longer registered, but a dotted OID converts without that, as the row ending in 9
  // showed.
  sk_X509_EXTENSION_push(exts, fromConf(profileNid, rows[1].oid));
  writeCertWith(dir / "c.pem", exts);
  const std::string seen = opensslReads(dir / "c.pem");
  EXPECT_NE(seen.find(vyObjDef(VyObj::ExtCertProfile).oid), std::string::npos) << seen;
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
}

TEST_F(OwnExtensions, TokenInformation) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const int nid = vyNid(VyObj::ExtTokenInfo);
  // The text is just the prefix: typeByName turns it into type 7, and nothing is left for the
  // manufacturer or the serial, so both entries are of the null kind.
  X509_EXTENSION* bare = fromConf(nid, "abc");
  ASSERT_NE(bare, nullptr);
  auto* info = static_cast<TOKEN_INFO*>(X509V3_EXT_d2i(bare));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->tokenType, 7);
  EXPECT_EQ(info->Manfr->type, TOKEN_ENTRY_NULL);
  EXPECT_EQ(info->serial->type, TOKEN_ENTRY_NULL);
  TOKEN_INFO_free(info);
  // Trace: the stored type is 7, the lookup compares it with the compatible type 107, finds no
  // medium, and prefixByType returns the empty string.
  EXPECT_EQ(printExt(bare), "") << "without manufacturer the prefix is looked up by compatible type";

  X509_EXTENSION* full = fromConf(nid, "abc12ab-x");
  ASSERT_NE(full, nullptr);
  // The text comes back in capitals, so the round trip does not preserve the case of the input.
  EXPECT_EQ(printExt(full), "ABC12AB-X");
  // Two ways to fail the type lookup: a foreign prefix, and a text shorter than the three-letter
  // prefix. Both give type 0 and no extension.
  EXPECT_EQ(fromConf(nid, "xyz123"), nullptr);
  EXPECT_EQ(fromConf(nid, "ab"), nullptr);
  ERR_clear_error();

  // A serial longer than the text allows is cut at 127 characters in all.
  const std::string longName = "ABC" + std::string(300, 'q');
  X509_EXTENSION* big = fromConf(nid, longName.c_str());
  ASSERT_NE(big, nullptr);
  // Three prefix letters and 124 of the 300 serial letters make 127 characters. The surplus is
  // dropped without an error.
  EXPECT_EQ(printExt(big), "ABC" + std::string(124, 'Q').substr(0, 124));

  TempDir dir;
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  // Only full passes to the stack; bare and big stay with the test and are freed one by one at the
  // end.
  sk_X509_EXTENSION_push(exts, full);
  writeCertWith(dir / "c.pem", exts);
  const std::string seen = opensslReads(dir / "c.pem");
  // This string is what the fake version function returns. Finding it in the certificate shows
  // that the version is stored in the extension's encoding, though the printed text above does not
  // contain it.
  EXPECT_NE(seen.find("VyX509API v1.2.3.4"), std::string::npos) << seen;
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  X509_EXTENSION_free(bare);
  X509_EXTENSION_free(big);
}

TEST_F(OwnExtensions, KeyUsageBitNames) {
  ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
  // ASN.1 numbers bits from the most significant bit of the first byte: bit 0 is digitalSignature
  // and bit 5 is keyCertSign. The names are expected in bit order.
  ASN1_BIT_STRING_set_bit(bits, 0, 1);
  ASN1_BIT_STRING_set_bit(bits, 5, 1);
  const auto names = translatedBitNames(NID_key_usage, bits);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "Digital Signature");
  EXPECT_EQ(names[1], "Certificate Sign");
  ASN1_BIT_STRING_free(bits);

  std::string conf;
  // Long and short names may be mixed, and "critical" passes through as it is. The result uses the
  // short names that the library's configuration parser accepts, which the next step confirms.
  ASSERT_TRUE(untranslateBitNames(NID_key_usage, "critical,Digital Signature,keyCertSign", conf));
  EXPECT_EQ(conf, "critical,digitalSignature,keyCertSign");
  X509_EXTENSION* ext = fromConf(NID_key_usage, conf.c_str());
  ASSERT_NE(ext, nullptr);
  EXPECT_TRUE(X509_EXTENSION_get_critical(ext));
  X509_EXTENSION_free(ext);
  EXPECT_FALSE(untranslateBitNames(NID_key_usage, "Flying", conf));
  // The newest queue entry is examined, as earlier calls may have left older ones.
  EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), X509V3_R_UNKNOWN_BIT_STRING_ARGUMENT);
  ERR_clear_error();
}

// Cleanup empties the crypto library's extension table; the next start fills
// it again, so every own extension still converts and prints through its method.
TEST_F(OwnExtensions, MethodsSurviveCleanupAndRestart) {
  // This discards what the suite's set-up registered. The test does not register the methods again
  // itself, so the checks below pass only if VyX_OSSLInit does.
  VyX_OSSLCleanup();
  VyX_OSSLInit();
  X509_ALGOR* alg = X509_ALGOR_new();
  // V_ASN1_UNDEF leaves the algorithm's parameters out altogether, which is not the same as an
  // ASN.1 NULL.
  ASSERT_EQ(X509_ALGOR_set0(alg, OBJ_nid2obj(NID_sha256), V_ASN1_UNDEF, nullptr), 1);
  // The table is built after the restart, so the identifiers in it are looked up in the renewed
  // object table and not carried over from before.
  const struct {
    int nid;
    const char* conf;  // null: the extension is encoded from `value`
    void* value;
    std::string shown;
  } rows[] = {
      {NID_subject_directory_attributes, "telephoneNumber:+380441234567", nullptr, "telephoneNumber:+380441234567"},
      {NID_qcStatements, vyObjDef(VyObj::QcsCompliance).shortName, nullptr,
       OBJ_nid2ln(vyNid(VyObj::QcsCompliance))},
      {vyNid(VyObj::ExtCertProfile), "1.3.6.1.4.1.32473.2.1.12.9", nullptr, "1.3.6.1.4.1.32473.2.1.12.9"},
      {vyNid(VyObj::ExtPrivateCertMark), "yes", nullptr, "Да"},
      {vyNid(VyObj::ExtTokenInfo), "abc12ab-x", nullptr, "ABC12AB-X"},
      {vyNid(VyObj::ExtKeyAgreementParams), nullptr, alg, "sha256"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(OBJ_nid2sn(row.nid));
    EXPECT_NE(X509V3_EXT_get_nid(row.nid), nullptr);
    // Key agreement parameters are encoded from a ready structure and the other rows from text.
    // The token row also needs the service table from set-up, which is not installed again here.
    X509_EXTENSION* ext = row.conf != nullptr ? fromConf(row.nid, row.conf) : X509V3_EXT_i2d(row.nid, 0, row.value);
    ASSERT_NE(ext, nullptr);
    const std::string text = printExt(ext);
    // A substring is enough, as some methods print line breaks or further text around the value.
    EXPECT_NE(text.find(row.shown), std::string::npos) << text;
    X509_EXTENSION_free(ext);
  }
  // Encoding did not take over the algorithm, so the test still owns it.
  X509_ALGOR_free(alg);
}
