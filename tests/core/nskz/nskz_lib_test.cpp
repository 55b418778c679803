// The envelope library's edge cases, a DER fixture laid out by hand after the
// format, and foreign content types encoded by `openssl asn1parse -genconf`.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/common/ossl_ptr.h"
#include "core/common/result_codes.h"
#include "core/messages/typed_message.h"
#include "core/nskz/nskz_pk7_lib.h"
#include "core/nskz/nskz_pkcs7.h"
#include "core/requests/req_fixture.h"
#include "core/support/openssl_pki.h"
#include "tests/support/file_contents.h"

using pkitest::CertSpec;

namespace {

using P7Ptr = TVyOsslPtr<NSKZ_PKCS7, NSKZ_PKCS7_free>;
const unsigned char kContent[] = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02};

std::vector<unsigned char> derOf(const NSKZ_PKCS7* p7) {
  unsigned char* der = nullptr;
  const int length = i2d_NSKZ_PKCS7(p7, &der);
  std::vector<unsigned char> out(der, der + std::max(length, 0));
  OPENSSL_free(der);
  return out;
}

P7Ptr decode(const std::vector<unsigned char>& der) {
  const unsigned char* p = der.data();
  return P7Ptr(d2i_NSKZ_PKCS7(nullptr, &p, static_cast<long>(der.size())));
}

class NskzLib : public reqtest::ReqTest {
 protected:
  void SetUp() override {
    ReqTest::SetUp();
    signer_ = make(CertSpec("signer", "/CN=Lib Signer", "ec", pkitest::kLeafExts));
    noSki_ = make(CertSpec("noski", "/CN=No Key Id", "ec",
                           "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=none\nauthorityKeyIdentifier=none"));
    ASSERT_NE(signer_, nullptr);
    ASSERT_NE(noSki_, nullptr);
  }
  TVyX509* signer_ = nullptr;
  TVyX509* noSki_ = nullptr;
};

TEST_F(NskzLib, SignersCertificatesAndKeyIdentifiers) {
  P7Ptr p7(createNSKZMessage(kContent, sizeof kContent));
  ASSERT_TRUE(p7);
  X509* x = signer_->getCert();
  EVP_PKEY* pkey = key("signer")->get();
  EXPECT_EQ(ASN1_INTEGER_get(p7->d.sign->version), 0);  // allocated directly, not yet signed

  // Signing twice with one certificate: one signer info, one certificate, version 3.
  ASSERT_EQ(signNSKZRequestEx(p7.get(), x, pkey, nullptr, true), 1);
  ASSERT_EQ(signNSKZRequestEx(p7.get(), x, pkey, EVP_sha384(), true), 1);
  EXPECT_EQ(getNSKZSignCount(p7.get()), 1);
  EXPECT_EQ(NSKZ_PKCS7_num_certs(p7.get()), 1);
  EXPECT_EQ(ASN1_INTEGER_get(p7->d.sign->version), 3);
  EXPECT_EQ(OBJ_obj2nid(NSKZ_PKCS7_signer_at(p7->d.sign, 0)->sign_alg->algorithm), NID_sha384);
  EXPECT_EQ(verifyNSKZRequest(p7.get(), x), 0u);

  // A certificate already there (same issuer and serial) is refused and stays the caller's.
  X509* again = X509_dup(x);
  EXPECT_EQ(NSKZ_PKCS7_add_certificate(p7.get(), again), 0);
  X509_free(again);
  EXPECT_EQ(NSKZ_PKCS7_num_certs(p7.get()), 1);

  // A certificate without subject key identifier cannot sign; the envelope is unchanged.
  const std::vector<unsigned char> before = derOf(p7.get());
  EXPECT_EQ(signNSKZRequestEx(p7.get(), noSki_->getCert(), key("noski")->get(), nullptr, true), 0);
  EXPECT_EQ(derOf(p7.get()), before);
  EXPECT_EQ(verifyNSKZRequest(p7.get(), noSki_->getCert()), vyrc::kParameterMissing);
  EXPECT_EQ(verifyNSKZRequest(nullptr, x), vyrc::kContainerEmpty);

  // Decoded and encoded again: the same bytes, and it still verifies.
  P7Ptr back = decode(before);
  ASSERT_TRUE(back);
  EXPECT_EQ(derOf(back.get()), before);
  EXPECT_EQ(verifyNSKZRequest(back.get(), x), 0u);
}

TEST_F(NskzLib, TagBuffers) {
  P7Ptr p7(createNSKZMessage(kContent, sizeof kContent));
  NSKZ_PKCS7_SIGNED* sign = NSKZ_PKCS7_get_signed(p7.get());
  unsigned char buffer[16] = {};
  int length = 5;
  EXPECT_EQ(NSKZ_PKCS7_get_tag_data(sign, buffer, &length), -1);  // no tag yet
  EXPECT_EQ(length, 5);
  const unsigned char tag[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(NSKZ_PKCS7_set_tag_data(sign, tag, sizeof tag), 1);
  struct Case {
    bool withBuffer;
    int room;
    int result;
  };
  for (const Case& c : {Case{true, 4, 0}, Case{false, 100, 1}, Case{true, 8, 1}, Case{true, 16, 1}}) {
    std::memset(buffer, 0, sizeof buffer);
    length = c.room;
    EXPECT_EQ(NSKZ_PKCS7_get_tag_data(sign, c.withBuffer ? buffer : nullptr, &length), c.result) << c.room;
    EXPECT_EQ(length, 8) << c.room;
    if (c.withBuffer && c.result == 1) {
      EXPECT_EQ(std::memcmp(buffer, tag, sizeof tag), 0);
    }
  }
  // The tag lies outside the signature: changing it keeps the envelope valid.
  ASSERT_EQ(signNSKZRequestEx(p7.get(), signer_->getCert(), key("signer")->get(), nullptr, false), 1);
  ASSERT_EQ(NSKZ_PKCS7_set_tag_data(sign, "other", 5), 1);
  EXPECT_EQ(verifyNSKZRequest(p7.get(), signer_->getCert()), 0u);

  // Contents of another type carry no tag.
  ASSERT_EQ(NSKZ_PKCS7_content_new(p7.get(), NID_pkcs7_signed), 1);
  length = 16;
  EXPECT_EQ(NSKZ_PKCS7_get_tag_data(sign, buffer, &length), -1);
  EXPECT_EQ(NSKZ_PKCS7_set_tag_data(sign, tag, sizeof tag), -1);
}

// Signed attributes count only when their message digest is the content's.
TEST_F(NskzLib, SignedAttributesWithOtherDigest) {
  P7Ptr p7(createNSKZMessage(kContent, sizeof kContent));
  ASSERT_EQ(signNSKZRequestEx(p7.get(), signer_->getCert(), key("signer")->get(), nullptr, false), 1);
  NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_signer_at(p7->d.sign, 0);
  unsigned char digest[32];
  unsigned digestLength = 0;
  ASSERT_EQ(EVP_Digest(kContent, sizeof kContent, digest, &digestLength, EVP_sha256(), nullptr), 1);
  struct Case {
    const char* what;
    bool rightDigest;
    int result;  // over the attributes the content signature no longer fits
  };
  for (const Case& c : {Case{"other digest", false, -1}, Case{"content digest", true, 0}}) {
    sk_X509_ATTRIBUTE_pop_free(si->auth_attr, X509_ATTRIBUTE_free);
    si->auth_attr = nullptr;
    unsigned char value[32];
    std::memcpy(value, digest, sizeof value);
    if (!c.rightDigest) value[0] ^= 0xFF;
    ASSERT_NE(X509at_add1_attr_by_NID(&si->auth_attr, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, value, 32),
              nullptr);
    EXPECT_EQ(NSKZ_PKCS7_signatureVerify(p7->d.sign, si, signer_->getCert()), c.result) << c.what;
    EXPECT_EQ(verifyNSKZRequest(p7.get(), signer_->getCert()), vyrc::kSignatureInvalid) << c.what;
  }
}

// The verifier refuses the digests OpenSSL's default security level refuses
// in signatures (MD5 and weaker) and keeps SHA-1 and SHA-2, whatever the
// envelope names.
TEST_F(NskzLib, WeakDigestsAreRefused) {
  struct Case {
    const char* name;
    bool accepted;
  };
  for (const Case& c : {Case{"MD5", false}, Case{"SHA1", true}, Case{"SHA224", true}, Case{"SHA256", true},
                        Case{"SHA512", true}}) {
    SCOPED_TRACE(c.name);
    const EVP_MD* md = EVP_get_digestbyname(c.name);
    ASSERT_NE(md, nullptr);
    P7Ptr p7(createNSKZMessage(kContent, sizeof kContent));
    ASSERT_EQ(signNSKZRequestEx(p7.get(), signer_->getCert(), key("signer")->get(), md, false), 1);
    EXPECT_EQ(verifyNSKZRequest(p7.get(), signer_->getCert()), c.accepted ? 0u : vyrc::kSignatureInvalid);
    // Read back from its DER, as a received envelope is.
    P7Ptr received = decode(derOf(p7.get()));
    ASSERT_TRUE(received);
    EXPECT_EQ(verifyNSKZRequest(received.get(), signer_->getCert()), c.accepted ? 0u : vyrc::kSignatureInvalid);
  }
}

// Types other than data and signedData stay opaque; only an OCTET STRING is content.
TEST_F(NskzLib, ForeignContentTypes) {
  struct Case {
    const char* field;
    const char* octets;  // null: no content string
  };
  for (const Case& c : {Case{"OCTETSTRING:abc", "abc"}, Case{"INTEGER:5", nullptr}}) {
    f_.write("foreign.cnf", std::string("asn1=SEQUENCE:top\n[top]\ntype=OID:1.2.3.4.5\nd=EXPLICIT:0,") + c.field +
                                "\n");
    ASSERT_TRUE(f_.ok("openssl asn1parse -genconf " + f_.path("foreign.cnf") + " -noout -out " +
                      f_.path("foreign.der")));
    const std::vector<unsigned char> der = vytest::FileBytes(f_.path("foreign.der"));
    P7Ptr p7 = decode(der);
    ASSERT_TRUE(p7) << c.field;
    EXPECT_TRUE(NSKZ_PKCS7_type_is_other(p7.get()));
    ASN1_STRING* s = NSKZ_PKCS7_get_octet_string(p7.get());
    if (c.octets == nullptr) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s)),
                c.octets);
    }
    EXPECT_EQ(derOf(p7.get()), der);
    EXPECT_EQ(NSKZ_PKCS7_get_signed(p7.get()), nullptr);
  }
}

// signed_message.der, laid out by hand after the format:
//   SEQUENCE { OID signedData, [0] SEQUENCE {
//     INTEGER 3, SET {},                                   -- md_algs empty
//     SEQUENCE { OID data, [0] SEQUENCE { OID data,        -- contents, wrapped
//       [0] 30 06 02 01 01 02 01 02,                       -- the content as it is
//       OCTET STRING "MXyV" 01 00 00 00 } },               -- tag: typed message header, type 1
//     [0] { cert "Second" (serial 2), cert "First" (serial 1) },  -- SEQUENCE OF, stored order
//     SET { SEQUENCE { INTEGER 3, [0] OCTET STRING <SKI of First>, NULL,
//                      SEQUENCE { OID sha256 }, OCTET STRING <ECDSA of First over the content> } } } }
// The certificates are self-signed P-256 certificates made by `openssl req -x509`.
TEST(NskzFixture, HandLaidEnvelopeDecodes) {
  const std::vector<unsigned char> der = vytest::FileBytes(std::string(VY_SOURCE_DIR) + "/tests/core/nskz/data/signed_message.der");
  ASSERT_EQ(der.size(), 915u);
  TVyXNPkcs7 envelope;
  ASSERT_NE(envelope.d2i(der.data(), static_cast<int>(der.size())), nullptr);
  EXPECT_FALSE(envelope.empty());
  ASSERT_EQ(envelope.numCert(), 2);
  std::unique_ptr<TVyX509> second(envelope.getCert(0)), first(envelope.getCert(1));
  EXPECT_EQ(second->commonName().str(), "Second");
  EXPECT_EQ(first->commonName().str(), "First");
  ASSERT_EQ(envelope.numOfSign(), 1);
  EXPECT_EQ(envelope.getSignerKeyIDStr(0).str(), "866BC1FA9675B53800D2F7030CEC506D8A8E6E82");
  EXPECT_EQ(envelope.getSignerKeyIDStr(0).str(), first->getKeyID().toHex(false).str());
  EXPECT_EQ(envelope.x509verify(first.get()), 0u);
  EXPECT_EQ(envelope.x509verify(second.get()), vyrc::kParameterMissing);
  int index = -1;
  EXPECT_EQ(envelope.verifyAll(index), 0u);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(envelope.findIssuerBySignNumber(0)->commonName().str(), "First");
  ASN1_STRING* content = getNSKZData(envelope.get(false));
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(ASN1_STRING_get0_data(content),
                                       ASN1_STRING_get0_data(content) + ASN1_STRING_length(content)),
            std::vector<unsigned char>(std::begin(kContent), std::end(kContent)));
  unsigned char tag[8];
  int length = sizeof tag;
  ASSERT_TRUE(envelope.getTagData(tag, &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tag), 4), "MXyV");
  EXPECT_EQ(pkitest::derOf(envelope), der);

  TVyX509Message message(envelope.get(false));
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.messageType(), 1);
}

}  // namespace
