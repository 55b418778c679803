// What the object base, the named values, the owner-code rule, the shared
// date routine and the key-generation parameters do with real certificates.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "core/ext/own_ext_methods.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/attr_descriptors.h"
#include "core/objects/attr_getters.h"
#include "core/objects/class_table.h"
#include "core/oid/oid_table.h"
#include "core/routines/shared_routines.h"
#include "core/support/openssl_pki.h"
#include "core/x509/owner_codes.h"
#include "core/x509/x509_cert.h"
#include "tests/support/oracle.h"

using pkitest::caDate;
using pkitest::CertPtr;
using pkitest::CertSpec;

namespace {

// Adds nothing to the base fixture and gives these tests a suite name of their own. f_.make()
// returns the path of the PEM file it wrote; objects built over such files are handed to routines
// outside the certificate class. Where a test passes null, a plain base object or an empty
// certificate, the routine must refuse it and not fail on it.
class CertHooks : public pkitest::CertTest {
 protected:
};

}  // namespace

TEST_F(CertHooks, MadeByClassTypeFromDerAndPem) {
  const std::string pem = f_.make({"c", "/CN=By Type", "ec", pkitest::kLeafExts});
  ASSERT_TRUE(f_.ok("openssl x509 -outform DER -in " + pem + " -out " + f_.path("c.der")));
  for (const std::string& file : {pem, f_.path("c.der")}) {
    SCOPED_TRACE(file);
    // The type is found through the extension "cer", while the object itself offers "crt". read()
    // gets no hint about the encoding and has to tell PEM from DER itself.
    std::unique_ptr<TVyX509Base> obj(buildVyXBase(getVyXClassTypeByExt("cer")));
    ASSERT_NE(dynamic_cast<TVyX509*>(obj.get()), nullptr);
    ASSERT_TRUE(obj->read(file.c_str()));
    EXPECT_EQ(obj->commonName().str(), "By Type");
    EXPECT_STREQ(obj->def_ext(), "crt");
  }
}

TEST_F(CertHooks, ValidityNamedValuesAndStateByDate) {
  f_.make({"root", "/CN=Root", "ec", pkitest::kCaExts});
  struct Row {
    const char* name;
    long from, to;
    int state;
  } rows[] = {{"later", 1, 5, 0x2001}, {"valid", -1, 5, 0x2002}, {"expired", -5, -1, 0x2006}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Taken once, so the certificate and the expectation share the same text even if the clock
    // moves. The named values must come back in the very form that openssl was given.
    const std::string nb = caDate(r.from), na = caDate(r.to);
    CertPtr cert(new TVyX509(TCString(f_.make({r.name, "/CN=Dated", "ec", pkitest::kLeafExts, "root", nb, na}))));
    EXPECT_EQ(getX509Par("x509validityNotBefore", cert.get()).str(), nb);
    EXPECT_EQ(getX509Par("x509validityNotAfter", cert.get()).str(), na);
    EXPECT_EQ(certStateByDate(cert.get()), r.state);
  }
  // Null gives 0, which is none of the three states in the table.
  EXPECT_EQ(certStateByDate(nullptr), 0);
}

TEST_F(CertHooks, OwnerCodeGoesIntoTheDirectoryAttributes) {
  // Registered first, because the attribute type is compared by NID below. For an unregistered OID
  // both sides of that comparison could be NID_undef and agree without proving anything.
  VyXOidTable().addOID("DRFOU_Code", "DRFOU code", "1.2.804.2.1.1.1.11.1.4.1.1", 0);
  CertPtr cert(new TVyX509(TCString(f_.make({"owner", "/CN=Owner/serialNumber=TINUA-1234567890", "ec",
                                             pkitest::kLeafExts}))));
  ASSERT_FALSE(cert->empty());
  // The extension is absent before the call, so what is decoded afterwards was put there by
  // checkSubjCDAFields().
  ASSERT_LT(X509_get_ext_by_NID(cert->getCert(), NID_subject_directory_attributes, -1), 0);
  EXPECT_TRUE(checkSubjCDAFields(cert.get()));
  auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(
      X509_get_ext_d2i(cert->getCert(), NID_subject_directory_attributes, nullptr, nullptr));
  ASSERT_NE(attrs, nullptr);
  ASSERT_EQ(sk_X509_ATTRIBUTE_num(attrs), 1);
  const X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(attrs, 0);
  EXPECT_EQ(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attr))), OBJ_sn2nid("DRFOU_Code"));
  const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attr), 0);
  ASSERT_NE(value, nullptr);
  // The subject's TINUA-1234567890 gives the value 1234567890, without its prefix. The length is
  // passed along because ASN.1 string data need not end with a zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value->value.asn1_string)),
                        ASN1_STRING_length(value->value.asn1_string)),
            "1234567890");
  SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
  TVyX509Base notACertificate;
  EXPECT_FALSE(checkSubjCDAFields(&notACertificate));
}

TEST_F(CertHooks, GenerationParametersFromCertificates) {
  CertPtr rsa(new TVyX509(TCString(f_.make({"rsa", "/CN=RSA", "rsa", pkitest::kLeafExts}))));
  CertPtr ec(new TVyX509(TCString(f_.make({"ec", "/CN=EC", "ec", pkitest::kLeafExts}))));
  TVyX509GenParams fromRsa, fromEc;
  ASSERT_TRUE(fromRsa.fromX509(rsa.get()));
  EXPECT_EQ(fromRsa.RSA_bits(), 2048u);
  ASSERT_TRUE(fromEc.fromX509(ec.get()));
  EXPECT_EQ(fromEc.type(), NID_X9_62_id_ecPublicKey);
  EXPECT_EQ(fromEc.signID_nid(), NID_X9_62_id_ecPublicKey);
  // A key made from the parameters lies on the certificate's curve.
  TCPrivateEVPKey sibling;
  // generate() sees the parameters and not the certificate, so the right curve name shows that
  // fromX509() carried the curve over.
  ASSERT_TRUE(sibling.generate(&fromEc));
  char curve[64] = {};
  ASSERT_EQ(EVP_PKEY_get_group_name(sibling.get(), curve, sizeof curve, nullptr), 1);
  EXPECT_STREQ(curve, "prime256v1");
  TVyX509 empty;
  TVyX509GenParams none;
  // A default certificate object has no signed certificate in it, and the parameters report that
  // as a failure.
  EXPECT_FALSE(none.fromX509(&empty));
}
