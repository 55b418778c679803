// Shared texts and routines: flag, status and reason texts, number and digest
// texts, dates, the scrambling of setting texts, identifiers from texts.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <set>
#include <string>

#include "core/common/core_settings.h"
#include "core/common/shared_texts.h"
#include "core/common/stock_names.h"
#include "core/routines/shared_routines.h"
#include "core/velmar_engine/gost_cipher.h"
#include "core/velmar_engine/gost_mac.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/translate.h"

TEST(SharedTexts, FlagsStatusesReasons) {
  VyX_IntTranslations(VLM_LANG_RUSSIAN, 0);  // the source texts, whatever an earlier test chose
  // 0x41 is the bits 0x40 and 0x1. The texts are joined by commas from the lowest bit up, whatever
  // order the caller had in mind.
  EXPECT_EQ(getFlagsDescriprion(0x41), std::string(getFlagText(0x1)) + "," + getFlagText(0x40));
  EXPECT_EQ(getFlagsDescriprion(0), "");
  // The bit 0x800 has no text but still takes its place in the list: 0x801 ends in a bare comma,
  // and 0x1801 shows two commas in a row around the empty place.
  EXPECT_EQ(getFlagsDescriprion(0x801), std::string(getFlagText(0x1)) + ",");
  EXPECT_EQ(getFlagsDescriprion(0x1801), std::string(getFlagText(0x1)) + ",," + getFlagText(0x1000));
  // The lookup takes one bit at a time. A mask of two bits, such as 0x3, has no text and gives
  // null, so a caller must split the mask first.
  EXPECT_EQ(getFlagText(0x3), nullptr);
  EXPECT_STREQ(getXStatusText(0x1101), getXStatusText(0x1001));
  EXPECT_STREQ(getXStatusText(0x2002), "Действует");
  EXPECT_STREQ(getXStatusText(0x3000), "Неизвестный статус");
  EXPECT_EQ(getXStatusText_lwr(0x2002), "действует");
  EXPECT_STREQ(getRevokedReason(7), "нестандартный код причины");
  EXPECT_STREQ(getRevokedReason(-1), "не был отозван");
  EXPECT_STREQ(getTranslatedConstStr(2), "Дельта");
  EXPECT_STREQ(getTranslatedConstStr(3), "");
  // Two different codes share one text here, so a text cannot be mapped back to its code.
  EXPECT_STREQ(getXErrorText(-402), getXErrorText(12690));
  EXPECT_STREQ(getXErrorText(1), "Неизвестный код ошибки");
  // The first result depends on the tests that ran before, so it is dropped. After it the language
  // is 2, and a second call with the same value must report 2.
  const int lang = VyX_IntTranslations(2, 0);
  EXPECT_EQ(VyX_IntTranslations(2, 0), 2);
  (void)lang;
  EXPECT_EQ(VyX_OBJ_ln2nid(OBJ_nid2ln(NID_commonName)), NID_commonName);
  EXPECT_STREQ(VyX_CRLReasonText(1), "Key Compromise");
  // X.509 leaves reason 7 unassigned. This lookup answers null for it, where getRevokedReason
  // gives a text, so its callers need a null check.
  EXPECT_EQ(VyX_CRLReasonText(7), nullptr);
}

// Views name the crypto library's objects in the interface language, never
// by OpenSSL's English long names: each name has its Russian source text and
// a Ukrainian translation in the translation file the libraries ship.
TEST(SharedTexts, ObjectNamesInBothLanguages) {
  std::set<int> seen;
  VyX_IntTranslations(VLM_LANG_RUSSIAN, 0);
  for (const VyxStockName& name : vyxStockNames()) {
    SCOPED_TRACE(OBJ_nid2sn(name.nid));
    // insert reports false for a repeated nid. Two rows for one object would leave it unclear
    // which text the views show.
    EXPECT_TRUE(seen.insert(name.nid).second) << "one row per object";
    EXPECT_STRNE(name.source, OBJ_nid2ln(name.nid));
    EXPECT_STREQ(VyX_OBJ_nid2ln(name.nid), name.source);
    // The Russian text must lead back to the same nid, so two objects cannot share one source
    // text.
    EXPECT_EQ(VyX_OBJ_ln2nid(name.source), name.nid);
  }
  VyX_IntTranslations(VLM_LANG_UKRAINIAN, 0);
  ASSERT_EQ(getCurrentLanguageID(), VLM_LANG_UKRAINIAN);
  for (const VyxStockName& name : vyxStockNames()) {
    SCOPED_TRACE(name.source);
    // The source text itself is the lookup key, so editing a Russian name without its translation
    // entry makes this null.
    const char* ukrainian = vlmFindTranslation(name.source);
    ASSERT_NE(ukrainian, nullptr);
    EXPECT_STREQ(VyX_OBJ_nid2ln(name.nid), ukrainian);
  }
  // Objects the views name through the certificate and request views.
  for (int nid : {NID_commonName, NID_organizationIdentifier, NID_key_usage, NID_ext_key_usage, NID_server_auth,
                  NID_subject_directory_attributes, NID_sha256WithRSAEncryption, NID_X9_62_id_ecPublicKey})
    EXPECT_EQ(seen.count(nid), 1u) << OBJ_nid2sn(nid);
}

TEST(SharedRoutines, NumberTexts) {
  BIGNUM* bn = nullptr;
  // bn starts as null, so BN_hex2bn allocates the number; BN_free below releases it.
  BN_hex2bn(&bn, "0A0B0C");
  EXPECT_EQ(BN2TCString(bn, false, 16), "0A:0B:0C:");
  // The last argument is the number of bytes in a row. With 2, the colon after 0B becomes a line
  // break, while the closing 0C keeps its colon.
  EXPECT_EQ(BN2TCString(bn, false, 2), "0A:0B\n0C:");
  EXPECT_EQ(BN2TCString(bn, true, 2), "<table><tr><td>0A</td><td>0B</td></tr><tr><td>0C</td></tr></table>");
  EXPECT_EQ(BN2TCString(nullptr, false, 16), "--");
  BN_free(bn);

  ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
  const unsigned char bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASN1_OCTET_STRING_set(os, bytes, 4);
  char out[16];
  EXPECT_STREQ(i2str_ASN1_OCTET_STRING(out, sizeof out, os), "DEADBEEF");
  // Four digits and the terminator take 5 of the 6 bytes. A third byte would need 7, so the text
  // stops at a whole byte and never at half of one.
  EXPECT_STREQ(i2str_ASN1_OCTET_STRING(out, 6, os), "DEAD");
  EXPECT_STREQ(i2str_ASN1_OCTET_STRING(out, sizeof out, nullptr), "");
  ASN1_OCTET_STRING_free(os);
  ASN1_INTEGER* neg = ASN1_INTEGER_new();
  ASN1_INTEGER_set(neg, -0x1F);
  // OpenSSL keeps the magnitude and the sign of an ASN1_INTEGER apart, so the minus has to be
  // written separately from the digits 1F.
  EXPECT_STREQ(i2str_ASN1_INTEGER(out, sizeof out, neg), "-1F");
  ASN1_INTEGER_free(neg);

  // The digest comes back as base64 of the 20 raw bytes, not as hex.
  EXPECT_EQ(str2_sha1("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  // The profile number is the last arc of the dotted identifier. A text without a dot, an empty
  // text or a last arc that is not a number gives -1.
  EXPECT_EQ(scanProfileID("1.3.6.1.4.1.32473.2.1.12.7"), 7);
  EXPECT_EQ(scanProfileID("7"), -1);
  EXPECT_EQ(scanProfileID(""), -1);
  EXPECT_EQ(scanProfileID("1.2.x"), -1);
}

TEST(SharedRoutines, DatesAndIdentifiers) {
  EXPECT_EQ(roundDate(86400 * 3 + 5), 86400 * 3);
  // Both moments are cut to the start of their day before the subtraction: day 5 less day 3 is
  // 172800 seconds. The plain difference would be 163900, less than two days.
  EXPECT_EQ(cmpDate(86400 * 5 + 100, 86400 * 3 + 9000), 86400 * 2);
  // Times past 2038 keep working.
  const time_t y2100 = 4102444800;  // 2100-01-01
  // This moment does not fit a signed 32-bit integer, so narrowing time_t anywhere on the way
  // would change the result.
  EXPECT_EQ(roundDate(y2100 + 3600), y2100);
  // A day in 2100 passes and 2 January 1970 does not, so with false the check is not a comparison
  // for the same day as today.
  EXPECT_TRUE(isNowDate(y2100, false));
  EXPECT_FALSE(isNowDate(86400, false));

  unsigned char mac[8] = {};
  VyX_makeImitDS("user", 4, dmmKey().bytes(), mac);
  // The identifier is the first four MAC bytes with the lowest first; the other four are dropped.
  EXPECT_EQ(idFromText("user"), uint32_t(mac[0]) | uint32_t(mac[1]) << 8 | uint32_t(mac[2]) << 16 |
                                    uint32_t(mac[3]) << 24);
  EXPECT_EQ(idFromText(nullptr), 0u);
}

TEST(SharedRoutines, ExtensionAndAttributeHelpers) {
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "CA:TRUE");
  ASSERT_NE(bc, nullptr);
  sk_X509_EXTENSION_push(exts, bc);
  // The result is the number of extensions removed, so an absent nid gives 0 and leaves the stack
  // as it was.
  EXPECT_EQ(delV3ExtByNid(NID_key_usage, exts), 0);
  EXPECT_EQ(delV3ExtByNid(NID_basic_constraints, exts), 1);
  EXPECT_EQ(sk_X509_EXTENSION_num(exts), 0);
  sk_X509_EXTENSION_free(exts);

  EXPECT_EQ(dupX509Attrs(nullptr), nullptr);
  STACK_OF(X509_ATTRIBUTE)* attrs = sk_X509_ATTRIBUTE_new_null();
  X509_ATTRIBUTE* a = X509_ATTRIBUTE_create_by_NID(nullptr, NID_pkcs9_challengePassword, MBSTRING_UTF8,
                                                   reinterpret_cast<const unsigned char*>("secret"), -1);
  sk_X509_ATTRIBUTE_push(attrs, a);
  STACK_OF(X509_ATTRIBUTE)* copy = dupX509Attrs(attrs);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(sk_X509_ATTRIBUTE_num(copy), 1);
  // The copy must hold objects of its own: both stacks are freed below together with their
  // elements, and a shared attribute would be freed twice.
  EXPECT_NE(sk_X509_ATTRIBUTE_value(copy, 0), a);
  sk_X509_ATTRIBUTE_pop_free(copy, X509_ATTRIBUTE_free);
  sk_X509_ATTRIBUTE_pop_free(attrs, X509_ATTRIBUTE_free);

  ERR_put_error(ERR_LIB_X509, 0, X509_R_CERT_ALREADY_IN_HASH_TABLE, __FILE__, __LINE__);
  // This queued error alone gives 0, and the call also empties the error queue, so nothing is left
  // for a later caller to mistake for its own failure.
  EXPECT_EQ(logLastSSLErrors(), 0);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

// Scrambling of setting texts: GOST 34.311 and GOST 28147 ECB through EVP,
// both served by the engine.
TEST(SharedRoutines, ScrambledSettingTextsRoundTrip) {
  ASSERT_NE(gost28147EcbCipher(), nullptr);
  ASSERT_NE(dstu34311_md(), nullptr);

  const TCString key = VyX_SettingsKeyText().c_str();
  for (const char* text : {"", "pin", "ДСТУ пароль", "0123456789abcdef0123456789abcdef"}) {
    const TCString scrambled = enlp(key, text, true);
    // Even the empty text scrambles to something, so an empty result is not a valid scrambled
    // form.
    EXPECT_FALSE(scrambled.empty());
    EXPECT_EQ(enlp(key, scrambled, false), text);
    EXPECT_NE(enlp("other key", scrambled, false), text);
  }
  // Only the first 32 bytes survive: of the 35 characters given, the closing XYZ is lost without
  // an error.
  EXPECT_EQ(enlp(key, enlp(key, "0123456789abcdef0123456789abcdefXYZ", true), false),
            "0123456789abcdef0123456789abcdef");
  // An oversized text that enlp did not produce unscrambles to an empty text.
  EXPECT_EQ(enlp(key, TCString(std::string(2000, 'A')), false), "");
}
