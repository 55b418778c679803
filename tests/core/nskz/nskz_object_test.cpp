// The envelope object: result codes and reject parameters in the tag,
// typed-message headers, issuer lists and the import of an ordinary PKCS#7
// message signed by `openssl cms -sign`.
#include "core/nskz/nskz_pkcs7.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/result_codes.h"
#include "core/messages/typed_message.h"
#include "core/pkcs7/pkcs7_message.h"
#include "core/requests/req_fixture.h"

using pkitest::CertSpec;

namespace {

// Every message in these tests carries these eight bytes, and the import check further down
// compares lengths with sizeof, so a change of size needs no other edit.
const unsigned char kObjectContent[] = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02};

TEST(NskzObject, CodesAndRejectParameters) {
  TVyXNPkcs7 empty;
  EXPECT_TRUE(empty.empty());
  // Starting at 1 makes the zero below meaningful: a failed getCode still has to overwrite its
  // output.
  long code = 1;
  EXPECT_FALSE(empty.getCode(code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(empty.setCode(5));  // no data content: no tag

  TVyX509Message m;
  ASSERT_TRUE(m.setData(kObjectContent, sizeof kObjectContent, 7));
  struct Case {
    const char* what;
    std::string text;
    long code;
    // Expected tag length, which is 6 bytes plus the text that was kept: 6 + 0 = 6, 6 + 8 = 14 for
    // "bad name", and 6 + 256 = 262 for the 300-character text.
    int size;
    // Null skips the wording check, which the cut text uses; the row still has to report a
    // rejection.
    const char* description;
  };
  const std::string longText(300, 'x');
  const Case cases[] = {
      {"empty text", "", 0xC0900019, 6, "Регистрация запроса отклонена"},
      {"with text", "bad name", 0xC0900019, 14, "Регистрация запроса отклонена, пояснение:'bad name'"},
      {"text cut to the record", longText, 0xC0900019, 262, nullptr},
  };
  // All rows go through the same message, so each setRejectInfo also has to replace the tag left
  // by the row before, whatever its length.
  for (const Case& c : cases) {
    ASSERT_TRUE(m.setRejectInfo(c.text.c_str(), 3)) << c.what;
    // With a null buffer only the length is asked for. 1000 is larger than any expected size, so a
    // call that left it alone would fail the comparison.
    int length = 1000;
    m.getTagData(nullptr, &length);
    EXPECT_EQ(length, c.size) << c.what;
    ASSERT_TRUE(m.getCode(code)) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    TCString description;
    EXPECT_TRUE(m.isRejected(&description)) << c.what;
    if (c.description != nullptr) {
      EXPECT_EQ(description.str(), c.description) << c.what;
    }
    TCRejectReqPars pars;
    ASSERT_TRUE(m.getRejectPars(pars));
    // The 3 is the second argument of setRejectInfo. It travels beside the text and does not
    // change the result code, which is the same in each row.
    EXPECT_EQ(pars.value, 3);
    EXPECT_EQ(std::string(pars.text), c.text.substr(0, TCRejectReqPars::kTextRoom)) << c.what;
    EXPECT_TRUE(TVyX509Message(m.get(false)).empty()) << c.what;  // reject parameters are no message header
  }
  // A 4-byte tag is a result code, and overwrites the header's magic.
  ASSERT_TRUE(m.setCode(static_cast<long>(0xC0800021u)));
  ASSERT_TRUE(m.getCode(code));
  // The comparison is unsigned. With a 64-bit long, a code sign-extended from its four bytes would
  // read 0xFFFFFFFFC0800021 and fail, so the code has to come back zero-extended.
  EXPECT_EQ(static_cast<unsigned long>(code), 0xC0800021u);
  // An error code alone is not a rejection, and the description pointer may be null when only the
  // answer matters.
  EXPECT_FALSE(m.isRejected(nullptr));
  EXPECT_FALSE(m.loadHeader());
  // For a typed message, emptiness follows the header: setData gave this one content, yet it
  // counts as empty once the header cannot be loaded.
  EXPECT_TRUE(m.empty());
}

TEST(NskzObject, MessageHeaders) {
  TVyX509Message made;
  ASSERT_TRUE(made.setData(kObjectContent, sizeof kObjectContent, 0x1234));
  EXPECT_FALSE(made.empty());
  EXPECT_EQ(made.messageType(), 0x1234);
  NSKZ_PKCS7* p7 = made.get(false);
  struct Case {
    const char* what;
    std::string tag;  // empty: no tag
    bool message;
  };
  // A header is exactly eight bytes: four of magic, then the type with its low byte first, so 05
  // 00 00 00 reads as 5. The lengths 8 and 9 are passed explicitly because the literals contain
  // zero bytes, where a plain string construction would stop.
  const Case cases[] = {
      {"header", std::string("MXyV\x05\x00\x00\x00", 8), true},
      {"no tag", "", false},
      {"longer tag", std::string("MXyV\x05\x00\x00\x00\x01", 9), false},
      {"other magic", std::string("MXyW\x05\x00\x00\x00", 8), false},
  };
  for (const Case& c : cases) {
    TVyXNPkcs7 copy(p7);
    NSKZ_PKCS7_SIGNED* sign = NSKZ_PKCS7_get_signed(copy.get(false));
    // setData left a header of type 0x1234 in the tag, so it is removed first; otherwise the "no
    // tag" row would still carry a valid one. The pointer must then be cleared, or that row would
    // keep a freed tag that a later read or free would touch.
    ASN1_OCTET_STRING_free(sign->contents->d.int_data->tag);
    sign->contents->d.int_data->tag = nullptr;
    if (!c.tag.empty()) {
      ASSERT_TRUE(copy.setTagData(c.tag.data(), static_cast<int>(c.tag.size())));
    }
    // The message starts out empty and takes the envelope through set(), so this checks that set()
    // loads the header just as the constructors do.
    TVyX509Message message;
    message.set(copy.get(false));
    EXPECT_EQ(!message.empty(), c.message) << c.what;
    if (c.message) {
      EXPECT_EQ(message.messageType(), 5);
    }
  }
}

class NskzSigned : public reqtest::ReqTest {};

TEST_F(NskzSigned, TypedMessageSignedAndReadBack) {
  TVyX509* signer = make(CertSpec("signer", "/CN=Message Signer", "ec", pkitest::kLeafExts));
  ASSERT_NE(signer, nullptr);
  TVyX509Message message;
  ASSERT_TRUE(message.setData(kObjectContent, sizeof kObjectContent, 42));
  ASSERT_EQ(message.x509Sign(signer), 0u);
  // verifyAll and the issuer list work from embedded certificates. The bare envelope below,
  // stripped of them, has no issuers and cannot be verified that way.
  message.addCert(signer, true);
  ASSERT_TRUE(message.write(f_.path("message.p7m").c_str(), true));
  TVyX509Message back{TCString(f_.path("message.p7m"))};
  EXPECT_FALSE(back.empty());
  EXPECT_EQ(back.messageType(), 42);
  EXPECT_EQ(back.x509verify(signer), 0u);
  int index = -1;
  EXPECT_EQ(back.verifyAll(index), 0u);
  EXPECT_EQ(back.getIssuersCount(), 1);
  EXPECT_EQ(back.getIssuerKeyID().toHex(false).str(), signer->getKeyID().toHex(false).str());
  EXPECT_EQ(keytest::run("head -1 " + f_.path("message.p7m")), "-----BEGIN NSPKCS7-----\n");
  TCString view;
  back.getSignersView(view, false);
  EXPECT_NE(view.str().find("Message Signer"), std::string::npos);
  // x509Sign was given no digest, so this is the one it chose itself.
  EXPECT_NE(view.str().find("sha256"), std::string::npos);

  // An envelope without embedded certificates names its last signer's key.
  TVyXNPkcs7 bare(message.get(false));
  NSKZ_PKCS7_SIGNED* sign = NSKZ_PKCS7_get_signed(bare.get(false));
  // The envelope owns its certificates, so the stack is freed together with its elements, and the
  // field is cleared to keep the envelope from using or freeing it again.
  sk_X509_pop_free(sign->cert, X509_free);
  sign->cert = nullptr;
  EXPECT_EQ(bare.getIssuersCount(), 0);
  EXPECT_EQ(bare.getIssuerKeyID().toHex(false).str(), signer->getKeyID().toHex(false).str());
  EXPECT_EQ(bare.verifyAll(index), vyrc::kCertificateNotFound);

  // Reading another envelope into the same object forgets the signers of the first.
  ASSERT_TRUE(bare.write(f_.path("bare.p7n").c_str(), false));
  TVyX509Message reused{TCString(f_.path("message.p7m"))};
  // The count has to be 1 before the second read; otherwise the 0 after it would not show that the
  // old list was dropped.
  EXPECT_EQ(reused.getIssuersCount(), 1);
  ASSERT_TRUE(reused.read(f_.path("bare.p7n").c_str()));
  EXPECT_EQ(reused.getIssuersCount(), 0);
}

TEST_F(NskzSigned, ImportedFromOpensslCmsAndServiceCertificates) {
  ASSERT_NE(make(CertSpec("ca", "/CN=Import CA", "rsa", pkitest::kCaExts)), nullptr);
  TVyX509* signer = make(CertSpec("signer", "/CN=Import Signer", "rsa", pkitest::kLeafExts, "ca"));
  ASSERT_NE(signer, nullptr);
  f_.write("content.der", std::string(reinterpret_cast<const char*>(kObjectContent), sizeof kObjectContent));
  struct Case {
    const char* what;
    std::string certs;  // openssl cms arguments
    const char* signerCn;
  };
  // openssl cms embeds the signer's certificate unless -nocerts is given, and -certfile adds the
  // CA. The first row therefore carries both certificates, the second only one that matches no
  // signature.
  const Case cases[] = {
      {"leaf and CA", " -certfile " + f_.path("ca.pem"), "Import Signer"},
      {"CA only", " -nocerts -certfile " + f_.path("ca.pem"), nullptr},
  };
  for (const Case& c : cases) {
    // -nodetach keeps the content inside the message, and -binary stops openssl from converting it
    // as text, so the imported content can be compared with the original length.
    ASSERT_TRUE(f_.ok("openssl cms -sign -nodetach -binary -outform DER -in " + f_.path("content.der") +
                      " -signer " + f_.path("signer.pem") + " -inkey " + f_.path("signer.key") + c.certs +
                      " -out " + f_.path("cms.p7")));
    TVyXPkcs7 p7{TCString(f_.path("cms.p7"))};
    TVyXNPkcs7 envelope;
    const unsigned r = envelope.importP7(p7, true);
    if (c.signerCn == nullptr) {
      // Only the CA certificate is there: it is taken, and it signed nothing.
      EXPECT_EQ(r, vyrc::kNoMatchingSignature) << c.what;
      continue;
    }
    ASSERT_EQ(r, 0u) << c.what;
    // openssl cms adds signed attributes by default, and its signature covers those rather than
    // the content directly. Verification succeeds only if the import carried them over along with
    // the signature.
    EXPECT_EQ(envelope.x509verify(signer), 0u);
    ASN1_STRING* content = getNSKZData(envelope.get(false));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(ASN1_STRING_length(content), static_cast<int>(sizeof kObjectContent));
    // The CA is added as a service certificate, then detached again.
    envelope.addCert(cert("ca"), true);
    envelope.initCertList(nullptr, nullptr);
    // The signer and one CA: the CA counts once, although the cms message carried it as well.
    EXPECT_EQ(envelope.getIssuersCount(), 2);
    EXPECT_EQ(envelope.detachServiceCertificates(), 1);
    EXPECT_EQ(envelope.issuers().at(0)->commonName().str(), "Import Signer");
  }
  TVyXPkcs7 noCerts;
  TVyXNPkcs7 envelope;
  // A message without certificates gets a different code from one whose certificates match no
  // signature, as in the "CA only" row.
  EXPECT_EQ(envelope.importP7(noCerts, false), vyrc::kCertificateNotFound);
}

}  // namespace
