// The crypto template: identifier sets, profiles and their parameter sets,
// the JSON descriptor, modification times and the file form, checked against
// the crypto library's own PKCS#12 and ASN.1 readers.
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include <string>

#include "container_fixture.h"
#include "core/common/ca_result_codes.h"
#include "core/common/result_codes.h"
#include "core/keys/gen_params.h"
#include "core/p12template/p12_template.h"
#include "core/support/template_algs.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_list.h"
#include "rtl/translate.h"
#include "tests/support/file_contents.h"

namespace {

using tmpltest::ecAlg;
using tmpltest::rsaAlg;

// The final argument 1 makes OBJ_obj2txt write dotted numbers even for a registered OID, so
// comparisons don't depend on which names are registered. The buffer is zeroed, so a failed
// conversion yields an empty string; text beyond 79 characters is cut off.
std::string oidText(const ASN1_OBJECT* obj) {
  char text[80] = {};
  OBJ_obj2txt(text, sizeof text, obj, 1);
  return text;
}

// Each number in the comma-separated text becomes the last arc under 1.3.6.1.4.1.32473.4.1.2.
// Parts that aren't numbers are skipped, so "1,x,2" gives arcs 1 and 2. One number makes the
// single form, several make the array form, and text with no number yields null instead of an
// empty set.
TEST(P12Template, IdentifierSetsFromText) {
  struct Case {
    const char* text;
    int type;  // -1: no set
    std::vector<std::string> oids;
  } cases[] = {
      {"3", PKCS12_PARS_SINGLE, {"1.3.6.1.4.1.32473.4.1.2.3"}},
      {"1,x,2", PKCS12_PARS_SARRAY, {"1.3.6.1.4.1.32473.4.1.2.1", "1.3.6.1.4.1.32473.4.1.2.2"}},
      {"x", -1, {}},
      {"", -1, {}},
      {"0,4", PKCS12_PARS_SARRAY, {"1.3.6.1.4.1.32473.4.1.2.0", "1.3.6.1.4.1.32473.4.1.2.4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PKCS12_crypto_pars_id* ids = PKCS12T_modify_crPars(nullptr, c.text);
    if (c.type < 0) {
      EXPECT_EQ(ids, nullptr);
      continue;
    }
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->type, c.type);
    std::vector<std::string> got;
    // The type field says which member of the union d is live, so it has to be tested before
    // either is read.
    if (ids->type == PKCS12_PARS_SINGLE) {
      got.push_back(oidText(ids->d.single));
    } else {
      for (int i = 0; i < sk_ASN1_OBJECT_num(ids->d.sarray); ++i) got.push_back(oidText(sk_ASN1_OBJECT_value(ids->d.sarray, i)));
    }
    EXPECT_EQ(got, c.oids);
    // The DER form reads back with the crypto library's decoder.
    unsigned char* der = nullptr;
    // With der null, the encoder allocates the buffer. The decoder advances the pointer it is
    // given, so it works on the copy p and der still holds the address to free.
    const int n = i2d_PKCS12_crypto_pars_id(ids, &der);
    const unsigned char* p = der;
    PKCS12_crypto_pars_id* back = d2i_PKCS12_crypto_pars_id(nullptr, &p, n);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, c.type);
    PKCS12_crypto_pars_id_free(back);
    OPENSSL_free(der);
    PKCS12_crypto_pars_id_free(ids);
  }
}

// Every test starts from the same template: set 0 is RSA 2048, set 1 is P-256 and set 2 is P-384
// with no caption. Profile 0 lists signing set 0 and no key-agreement set; profile 5 lists signing
// sets 1 and 2 and key-agreement set 2. The expected values in the tests depend on these numbers.
class Template : public ::testing::Test {
 protected:
  void SetUp() override {
    vyBindNationalObjects();
    X509_ALGOR* rsa = rsaAlg(2048);
    X509_ALGOR* p256 = ecAlg(NID_X9_62_prime256v1);
    X509_ALGOR* p384 = ecAlg(NID_secp384r1);
    ASSERT_EQ(t_.addParameters(rsa, 0, "RSA 2048"), 0u);
    ASSERT_EQ(t_.addParameters(p256, 1, "ЕС P-256"), 0u);
    ASSERT_EQ(t_.addParameters(p384, 2, nullptr), 0u);
    // The caller still owns the algorithms after addParameters; the template stays usable once
    // they are freed.
    X509_ALGOR_free(rsa);
    X509_ALGOR_free(p256);
    X509_ALGOR_free(p384);
    ASSERT_NE(t_.addProfile(0, "Основной", "0", ""), nullptr);
    ASSERT_NE(t_.addProfile(5, "Два набора", "1,2", "2"), nullptr);
  }
  TVyXP12Template t_;
};

TEST_F(Template, ProfilesNameTheirParameterSets) {
  EXPECT_EQ(t_.parsCount(), 3);
  EXPECT_EQ(t_.defaultPars(), t_.parByID(0));
  EXPECT_EQ(t_.defaultProfile(), t_.profileByID(0));
  // A single key-agreement set beside several signing sets.
  EXPECT_EQ(t_.searchCryptoPars(5, true), t_.parByID(2));
  // Profile 5 signs with "1,2", and the first listed set is the one returned.
  EXPECT_EQ(t_.searchCryptoPars(5, false), t_.parByID(1));
  // Profile 0 names no key-agreement sets: the default set serves.
  EXPECT_EQ(t_.searchCryptoPars(0, true), t_.parByID(0));
  // No profile 9 exists, and the search falls back to the default set instead of returning null.
  EXPECT_EQ(t_.searchCryptoPars(9, false), t_.parByID(0));
  EXPECT_TRUE(t_.specifyKAPars(5));
  EXPECT_FALSE(t_.specifyKAPars(0));

  TVyX509GenParams sign;
  ASSERT_EQ(t_.initCryptoParamters(sign, 5, false), 0u);
  EXPECT_EQ(sign.type(), EVP_PKEY_EC);
  EXPECT_STREQ(sign.caption().c_str(), "ЕС P-256");
  EXPECT_STREQ(sign.paramsOID().c_str(), "1.3.6.1.4.1.32473.4.1.2.1");
  TVyX509GenParams ka;
  // The signing parameters are P-256 while the profile's only key-agreement set is P-384; the
  // differing curve doesn't rule the set out.
  EXPECT_EQ(t_.findSutableKAParamters(ka, 5, sign), 0u);
  EXPECT_STREQ(ka.paramsOID().c_str(), "1.3.6.1.4.1.32473.4.1.2.2");
  // Unlike searchCryptoPars, this call has no fallback to the default set: a profile without
  // key-agreement sets gives an error.
  EXPECT_EQ(t_.findSutableKAParamters(ka, 0, sign), vyrc::kNotSupported);
  TVyX509GenParams rsa;
  ASSERT_EQ(t_.initCryptoParamters(rsa, 0, false), 0u);
  EXPECT_EQ(rsa.type(), EVP_PKEY_RSA);
  EXPECT_EQ(rsa.RSA_bits(), 2048u);

  int visited = 0;
  // Two visits are expected although profile 5 lists a single key-agreement set, so the last
  // argument does not limit the walk to key agreement as it does in searchCryptoPars. Returning 0
  // from the callback lets the walk continue.
  EXPECT_EQ(t_.enumProfileCryptopars(
                [](const void* user, PKCS12_CRYPTO_PARS*, PKCS12_PROFILE_TEMPLATE*) -> unsigned {
                  ++*static_cast<int*>(const_cast<void*>(user));
                  return 0;
                },
                &visited, 5, true),
            0u);
  EXPECT_EQ(visited, 2);
  // addProfile accepts a reference to set 7, which doesn't exist; the dangling number is reported
  // only when the sets are enumerated.
  ASSERT_NE(t_.addProfile(6, "Пропуск", "7", ""), nullptr);
  EXPECT_EQ(t_.enumProfileCryptopars([](const void*, PKCS12_CRYPTO_PARS*, PKCS12_PROFILE_TEMPLATE*) -> unsigned { return 0; },
                                     nullptr, 6, true),
            vyrc::kWrongObjectType);
}

TEST_F(Template, CaptionsAndDescriptors) {
  TCString caption;
  t_.getProfileCaption(5, caption);
  EXPECT_STREQ(caption.c_str(), "Два набора");
  // An unknown profile still gets a caption, and only its ending with the number is checked,
  // leaving the wording before it free.
  t_.getProfileCaption(7, caption);
  const std::string absent = caption.c_str();
  EXPECT_EQ(absent.substr(absent.size() - 4), "ID=7");
  EXPECT_STREQ(getCryptoParsCaption(t_.parByID(1)).c_str(), "ЕС P-256");
  // Without a caption the set's unregistered OID has no name: the algorithm's long name serves.
  EXPECT_STREQ(getCryptoParsCaption(t_.parByID(2)).c_str(), OBJ_nid2ln(NID_X9_62_id_ecPublicKey));
  TCP12CryptoParams view(t_.parByID(2));
  EXPECT_STREQ(view.oid().c_str(), "1.3.6.1.4.1.32473.4.1.2.2");
  EXPECT_EQ(view.index(), 2);

  const char* json = "{\"cn\":{\"required\":true,\"caption\":\"Имя\"}}";
  EXPECT_TRUE(t_.setProfileParamsDescriptor(5, json));
  // Setting the descriptor again replaces the attribute, so the count below stays at 1.
  EXPECT_TRUE(t_.setProfileParamsDescriptor(5, json));
  EXPECT_EQ(sk_PKCS12_PROFILE_ATTRIBUTE_num(t_.profileByID(5)->attributes), 1);
  TCString out;
  EXPECT_TRUE(t_.getProfileParamsDescriptor(5, out));
  EXPECT_STREQ(out.c_str(), json);
  EXPECT_FALSE(t_.getProfileParamsDescriptor(0, out));
  EXPECT_FALSE(t_.setProfileParamsDescriptor(8, json));

  const time_t first = 1700000000, second = 1800000000;
  t_.fixModificationTime(first);
  // Each call adds an attribute, giving two, and reading returns the earlier-added value,
  // 1700000000.
  t_.fixModificationTime(second);
  EXPECT_EQ(t_.attrsCount(), 2);
  EXPECT_EQ(t_.getModificationTime(), first);

  // Removing profile 0 leaves no default profile, even though profile 5 remains.
  EXPECT_TRUE(t_.deleteProfile(0));
  EXPECT_EQ(t_.defaultProfile(), nullptr);
  EXPECT_FALSE(t_.deleteProfile(0));
}

TEST_F(Template, GenerationParametersForTokens) {
  unsigned length = 0;
  // A null buffer asks only for the length.
  ASSERT_EQ(getP11GeneratePars(&t_, 5, 0x30000, nullptr, &length), 0u);
  // Key agreement asked: the P-384 curve's OID content.
  const ASN1_OBJECT* p384 = OBJ_nid2obj(NID_secp384r1);
  EXPECT_EQ(length, static_cast<unsigned>(OBJ_length(p384)));
  std::vector<unsigned char> buffer(length);
  // The OID content of secp384r1 is 5 bytes, so 4 is offered here. The call must refuse and write
  // the needed 5 back into small.
  unsigned small = length - 1;
  EXPECT_EQ(getP11GeneratePars(&t_, 5, 0x30000, buffer.data(), &small), vyrc::kBufferTooSmall);
  EXPECT_EQ(small, length);
  EXPECT_EQ(getP11GeneratePars(&t_, 5, 0x30000, buffer.data(), &length), 0u);
  EXPECT_EQ(0, memcmp(buffer.data(), OBJ_get0_data(p384), length));
  EXPECT_EQ(getP11GeneratePars(&t_, 5, 0, nullptr, &length), vyrc::kParameterMissing);
}

TEST_F(Template, FileHoldsOneSecretBagWithoutMac) {
  exttest::TempDir dir;
  const std::string file = dir / "t.p12";
  ASSERT_EQ(saveP12Template(file.c_str(), &t_), 0u);

  // The crypto library reads the file: no MAC, one unencrypted safe, one secret bag of the template type.
  const ctxtest::Bytes bytes = vytest::FileBytes(file);
  const unsigned char* p = bytes.data();
  PKCS12* pfx = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
  ASSERT_NE(pfx, nullptr);
  EXPECT_EQ(PKCS12_mac_present(pfx), 0);
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(pfx);
  // The stack count of a null pointer is -1, so this assertion also stops the test when unpacking
  // failed.
  ASSERT_EQ(sk_PKCS7_num(safes), 1);
  STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(sk_PKCS7_value(safes, 0));
  ASSERT_EQ(sk_PKCS12_SAFEBAG_num(bags), 1);
  // The bag is borrowed from the stack, so it must be examined before the stack is freed.
  PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, 0);
  EXPECT_EQ(PKCS12_SAFEBAG_get_nid(bag), NID_secretBag);
  // The first check reads the outer bag type, this one the type identifier stored inside the
  // secret bag.
  EXPECT_EQ(PKCS12_SAFEBAG_get_bag_nid(bag), vyNid(VyObj::BagCryptoTemplate));
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  sk_PKCS7_pop_free(safes, PKCS7_free);
  PKCS12_free(pfx);

  TVyXP12Template back;
  ASSERT_EQ(loadP12Template(file.c_str(), &back), 0u);
  EXPECT_EQ(ASN1_INTEGER_get(back.get()->version), 1);
  EXPECT_EQ(back.parsCount(), 3);
  EXPECT_EQ(back.profilesCount(), 2);
  // The reference from profile to set survives saving and loading; both pointers belong to the
  // reloaded template.
  EXPECT_EQ(back.searchCryptoPars(5, true), back.parByID(2));
  EXPECT_EQ(loadP12Template((dir / "none.p12").c_str(), &back), vyrc::kReadError);
  // An empty SEQUENCE is well-formed DER but has none of the template's fields, so decoding must
  // fail, with a code distinct from that of an unreadable file.
  const unsigned char junk[] = {0x30, 0x00};
  EXPECT_EQ(d2iP12Template(junk, 2, &back), vyrc::kAsn1DecodeFailed);
}

TEST(P12TemplateCerts, CertificatesAreKeptOncePerKeyIdentifier) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=T CA");
  TVyXP12Template t;
  TVyX509 cert(TCString(pki.pem("ca").c_str()));
  EXPECT_EQ(t.addCertificate(cert), 0u);
  // A repeated certificate is refused with its own code and the stored one stays, so the count
  // remains 1.
  EXPECT_EQ(t.addCertificate(cert), carc::kAlreadyRegistered);
  EXPECT_EQ(t.certsCount(), 1);
  TVyX509List list;
  EXPECT_EQ(t.getX509List(list), 1);
  EXPECT_EQ(list.getCount(), 1);
  t.clearCerts();
  EXPECT_EQ(t.certsCount(), 0);
}

}  // namespace
