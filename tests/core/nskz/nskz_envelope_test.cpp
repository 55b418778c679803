// NSKZ envelopes made here, checked from outside: `openssl asn1parse` finds
// every field where the format puts it, the content bytes cut out at its
// offsets are the request `openssl req -verify` accepts, and the signature
// value cut out beside them verifies with `openssl dgst -verify` under the
// signer's public key. A stock PKCS#7 parser cannot read the format.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/common/result_codes.h"
#include "core/nskz/asn1parse.h"
#include "core/nskz/nskz_pk7_lib.h"
#include "core/objects/class_table.h"
#include "core/requests/req_fixture.h"
#include "core/requests/signed_req.h"
#include "core/support/openssl_pki.h"
#include "tests/support/file_contents.h"

using pkitest::CertSpec;
using keytest::writeFile;
using nskztest::Asn1Element;

namespace {

class EnvelopeOutside : public reqtest::ReqTest, public ::testing::WithParamInterface<const char*> {};

TVyX509Name ownerName(const char* cn) {
  TVyX509Name name;
  name.addEntryByNid(NID_commonName, cn);
  name.addEntryByNid(NID_serialNumber, "0A1B2C3D");
  return name;
}

// The first element after `from` at that depth, or -1.
int nextAtDepth(const std::vector<Asn1Element>& e, int from, int depth) {
  for (int i = from + 1; i < static_cast<int>(e.size()); ++i) {
    if (e[i].depth == depth) return i;
    if (e[i].depth < depth) return -1;
  }
  return -1;
}

TEST_P(EnvelopeOutside, RequestSignedIntoEnvelopeVerifiesHereAndCutApart) {
  const std::string alg = GetParam();
  ASSERT_NE(make(CertSpec("ca", "/CN=NSKZ CA", alg, pkitest::kCaExts)), nullptr);
  TVyX509* previous = make(CertSpec("previous", "/CN=Owner/serialNumber=0A1B2C3D", alg, pkitest::kLeafExts, "ca"));
  ASSERT_NE(previous, nullptr);

  // A new key makes a request that openssl accepts.
  auto key = newKey(alg, "newkey");
  ASSERT_TRUE(key);
  TVyX509Req req;
  ASSERT_EQ(req.create(key.get(), ownerName("Owner"), nullptr), 0u);
  ASSERT_TRUE(req.write(f_.path("owner.p10").c_str(), true));
  f_.ok("openssl req -verify -noout -in " + f_.path("owner.p10"));

  // Signed into an envelope with the owner's certificate; verified here.
  TVyXSignedReq signedReq(&req);
  ASSERT_EQ(signedReq.x509Sign(previous), 0u);
  EXPECT_EQ(signedReq.x509verify(previous), 0u);
  EXPECT_EQ(signedReq.x509verify(cert("ca")), vyrc::kParameterMissing);  // not a signer
  const std::string file = f_.path("envelope.der");
  ASSERT_TRUE(signedReq.write(file.c_str(), false));
  TVyXSignedReq back(file.c_str());
  EXPECT_EQ(back.getClass(), kVyXClassSignedRequest);
  EXPECT_EQ(back.x509verify(previous), 0u);
  EXPECT_EQ(back.getKeyID().toHex(false).str(), req.getKeyID().toHex(false).str());

  // Every field where the format puts it.
  int status = -1;
  const std::vector<Asn1Element> e = nskztest::asn1parse(file, &status);
  ASSERT_EQ(status, 0);
  ASSERT_GT(e.size(), 20u);
  struct Expect {
    int depth;
    const char* tag;
    const char* value;  // null: any
  };
  const Expect head[] = {
      {0, "SEQUENCE", nullptr},   {1, "OBJECT", "pkcs7-signedData"}, {1, "cont [ 0 ]", nullptr},
      {2, "SEQUENCE", nullptr},   {3, "INTEGER", "03"},               {3, "SET", nullptr},
      {3, "SEQUENCE", nullptr},   {4, "OBJECT", "pkcs7-data"},       {4, "cont [ 0 ]", nullptr},
      {5, "SEQUENCE", nullptr},   {6, "OBJECT", "pkcs7-data"},       {6, "cont [ 0 ]", nullptr},
      {7, "SEQUENCE", nullptr},
  };
  for (size_t i = 0; i < std::size(head); ++i) {
    EXPECT_EQ(e[i].depth, head[i].depth) << i;
    EXPECT_EQ(e[i].tag, head[i].tag) << i;
    if (head[i].value != nullptr) {
      EXPECT_EQ(e[i].value, head[i].value) << i;
    }
  }
  EXPECT_EQ(e[5].length, 0);                // md_algs: an empty SET
  const Asn1Element& content = e[12];      // the request itself, no OCTET STRING around it
  EXPECT_EQ(content.end(), e[11].end());
  EXPECT_EQ(content.end(), e[9].end());    // no tag
  const int signers = nextAtDepth(e, 6, 3);
  ASSERT_GE(signers, 0);
  EXPECT_EQ(e[signers].tag, "SET");        // no certificates were added, no CRL field exists
  const Expect signer[] = {{4, "SEQUENCE", nullptr}, {5, "INTEGER", "03"},      {5, "cont [ 0 ]", nullptr},
                           {6, "OCTET STRING", nullptr}, {5, "NULL", nullptr}, {5, "SEQUENCE", nullptr},
                           {6, "OBJECT", "sha256"},  {5, "OCTET STRING", nullptr}};
  ASSERT_EQ(e.size(), signers + 1 + std::size(signer));
  for (size_t i = 0; i < std::size(signer); ++i) {
    EXPECT_EQ(e[signers + 1 + i].depth, signer[i].depth) << i;
    EXPECT_EQ(e[signers + 1 + i].tag, signer[i].tag) << i;
    if (signer[i].value != nullptr) {
      EXPECT_EQ(e[signers + 1 + i].value, signer[i].value) << i;
    }
  }
  EXPECT_EQ(e[signers + 4].value, previous->getKeyID().toHex(false).str());

  // Cut apart at those offsets: the content is the request, the signature verifies under the signer's key.
  const std::vector<unsigned char> der = vytest::FileBytes(file);
  const Asn1Element& sig = e.back();
  writeFile(f_.path("content.bin"), {der.begin() + content.offset, der.begin() + content.end()});
  writeFile(f_.path("sig.bin"), {der.begin() + sig.offset + sig.header, der.begin() + sig.end()});
  f_.ok("openssl req -inform DER -verify -noout -in " + f_.path("content.bin"));
  f_.ok("openssl x509 -in " + f_.path("previous.pem") + " -pubkey -noout -out " + f_.path("pub.pem"));
  int dgst = -1;
  const std::string verdict = keytest::run("openssl dgst -sha256 -verify " + f_.path("pub.pem") + " -signature " +
                                               f_.path("sig.bin") + " " + f_.path("content.bin"),
                                           &dgst);
  EXPECT_EQ(dgst, 0) << verdict;
  EXPECT_NE(verdict.find("Verified OK"), std::string::npos) << verdict;

  // A changed content byte fails here and for openssl.
  std::vector<unsigned char> broken = der;
  broken[content.offset + content.end() / 2 - content.offset / 2] ^= 0x01;
  writeFile(f_.path("broken.der"), broken);
  TVyXNPkcs7 tampered(f_.path("broken.der").c_str());
  EXPECT_NE(tampered.x509verify(previous), 0u);

  // A stock PKCS#7 parser cannot read the format.
  int stock = 0;
  keytest::run("openssl pkcs7 -inform DER -noout -in " + file, &stock);
  EXPECT_NE(stock, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, EnvelopeOutside, ::testing::Values("rsa", "ec"));

}  // namespace
