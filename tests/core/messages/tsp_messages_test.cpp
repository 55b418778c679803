// Time-stamp requests made here are answered and verified by `openssl ts`,
// and queries and replies made by it are read here and written back unchanged.
#include "core/messages/tsp_messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/messages/protocol_status_texts.h"
#include "core/objects/class_table.h"
#include "core/support/openssl_pki.h"
#include "core/velmar_engine/ossl_binding.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

using keytest::writeFile;
using pkitest::derOf;

namespace {

// Given a null pointer, the encoder allocates the buffer itself, and it has to be released with
// OPENSSL_free. A failed encoding gives a size of zero or less and so an empty vector.
std::vector<unsigned char> imprintDer(TVyXTSPRequest& request) {
  unsigned char* der = nullptr;
  const int size = i2d_TS_MSG_IMPRINT(TS_REQ_get_msg_imprint(request.req()), &der);
  std::vector<unsigned char> out(der, der + (size > 0 ? size : 0));
  OPENSSL_free(der);
  return out;
}

// Requests digest this string in memory while openssl digests data.txt, which is written from it.
// The two must stay equal byte for byte, the final newline included.
const std::string kData = "The document to be time-stamped.\n";

// A CA and a time-stamping authority with its `openssl ts` configuration.
class TspExchange : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(GetParam());
    pki_ = std::make_unique<pkitest::TestPki>(GetParam());
    pki_->made("tsa", [this] {
      pki_->root("ca", "/CN=TSA Test CA");
      // OpenSSL accepts a time-stamp signer only if its extended key usage is critical and holds
      // timeStamping alone. Loosening these extensions makes the authority unable to answer.
      pki_->issue("tsa", "ca", "/CN=Time Stamps",
                  "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=critical,timeStamping\nsubjectKeyIdentifier=hash\n");
    });
    // The tests depend on these settings: 1.2.3.4.5 must be among the policies, because the first
    // test asks for it, and SHA-512 must stay out of the digests, because the rejection test
    // counts on its being refused.
    std::ofstream(pki_->path("ts.cnf")) << "[tsa]\ndefault_tsa=tsa1\n[tsa1]\nserial=" << pki_->path("tsaserial")
                                        << "\nsigner_cert=" << pki_->pem("tsa") << "\ncerts=" << pki_->pem("ca")
                                        << "\nsigner_key=" << pki_->key("tsa")
                                        << "\nsigner_digest=sha256\ndefault_policy=1.2.3.4.1\n"
                                           "other_policies=1.2.3.4.5\ndigests=sha1,sha256\naccuracy=secs:1\n"
                                           "ess_cert_id_alg=sha256\n";
    // The file holds the serial number in hex, and openssl advances it with each reply. Writing it
    // here starts every test from the same number.
    std::ofstream(pki_->path("tsaserial")) << "01\n";
    std::ofstream(pki_->path("data.txt")) << kData;
  }
  // `openssl ts -reply` answers the query file; the reply's DER.
  std::vector<unsigned char> reply(const std::string& queryFile) {
    // A refusal is a reply too, so the rejection test also gets its bytes from here. Each call
    // overwrites reply.tsr, which verify() reads afterwards.
    pki_->ok("openssl ts -reply -config " + pki_->path("ts.cnf") + " -queryfile " + queryFile + " -out " +
             pki_->path("reply.tsr"));
    return vytest::FileBytes(pki_->path("reply.tsr"));
  }
  // The source is either "-queryfile" or "-data" with a path. The authority's certificate is
  // passed as untrusted material for building the chain, since a reply need not contain it. The
  // status starts at -1, so a run that never sets it counts as a failure.
  std::string verify(const std::string& replyFile, const std::string& source) {
    int status = -1;
    const std::string out = keytest::run("openssl ts -verify " + source + " -in " + replyFile + " -CAfile " +
                                             pki_->pem("ca") + " -untrusted " + pki_->pem("tsa"),
                                         &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  std::unique_ptr<pkitest::TestPki> pki_;
};

TEST_P(TspExchange, RequestMadeHereAnsweredAndVerifiedByOpenssl) {
  TVyXTSPRequest request;
  ASSERT_TRUE(request.fromData(kData.data(), static_cast<unsigned>(kData.size()), EVP_sha256(), true));
  // This is not the authority's default policy, so seeing it granted shows that the requested one
  // was read. The second argument demands the dotted form.
  ASSERT_TRUE(request.setPolicy("1.2.3.4.5", true));
  EXPECT_EQ(request.getClass(), kVyXClassTspRequest);
  writeFile(pki_->path("q.tsq"), derOf(request));

  const std::string text = pki_->output("openssl ts -query -in " + pki_->path("q.tsq") + " -text");
  EXPECT_NE(text.find("Version: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Hash Algorithm: sha256"), std::string::npos) << text;
  EXPECT_NE(text.find("Policy OID: 1.2.3.4.5"), std::string::npos) << text;
  // The tool prints "unspecified" for a missing nonce, so the absence of that text shows that the
  // last argument of fromData() added one.
  EXPECT_EQ(text.find("Nonce: unspecified"), std::string::npos) << text;

  const std::vector<unsigned char> der = reply(pki_->path("q.tsq"));
  TVyXTSPResponse response(der.data(), static_cast<int>(der.size()));
  EXPECT_EQ(response.getClass(), kVyXClassTspResponse);
  EXPECT_EQ(response.status(), TS_STATUS_GRANTED);
  EXPECT_FALSE(response.haseFailure(0));
  EXPECT_STREQ(getTSPRespStatusText(response.status()), "Выработана успешно");
  // The first check compares the reply with the query, nonce and policy included. The second
  // digests the data file afresh, which also proves that fromData() put the right digest into the
  // request.
  verify(pki_->path("reply.tsr"), "-queryfile " + pki_->path("q.tsq"));
  verify(pki_->path("reply.tsr"), "-data " + pki_->path("data.txt"));
}

TEST_P(TspExchange, MessagesMadeByOpensslReadAndWrittenBack) {
  // No option turns the nonce off, so this query carries a random one; -cert asks the authority to
  // enclose its certificate in the reply.
  pki_->ok("openssl ts -query -data " + pki_->path("data.txt") + " -sha256 -cert -out " + pki_->path("o.tsq"));
  const std::vector<unsigned char> queryDer = vytest::FileBytes(pki_->path("o.tsq"));
  TVyXTSPRequest query(queryDer.data(), static_cast<int>(queryDer.size()));
  ASSERT_NE(query.peek(), nullptr);
  EXPECT_EQ(derOf(query), queryDer);

  // The same imprint made here from the data.
  TVyXTSPRequest ours;
  ASSERT_TRUE(ours.fromData(kData.data(), static_cast<unsigned>(kData.size()), EVP_sha256(), false));
  // The query has a random nonce and a certificate request that the one made here lacks, so whole
  // messages cannot be equal. Only the imprints, algorithm and digest together, are compared.
  EXPECT_EQ(imprintDer(query), imprintDer(ours));

  const std::vector<unsigned char> replyDer = reply(pki_->path("o.tsq"));
  TVyXTSPResponse response(replyDer.data(), static_cast<int>(replyDer.size()));
  EXPECT_EQ(response.status(), TS_STATUS_GRANTED);
  writeFile(pki_->path("back.tsr"), derOf(response));
  EXPECT_EQ(vytest::FileBytes(pki_->path("back.tsr")), replyDer);
  verify(pki_->path("back.tsr"), "-data " + pki_->path("data.txt"));

  TVyXTSPResponse copy(response.resp(), true);
  EXPECT_EQ(derOf(copy), replyDer);
}

TEST_P(TspExchange, RejectionCarriesItsFailureBit) {
  // SHA-512 is not among the authority's digests: badAlg (bit 0).
  TVyXTSPRequest request;
  ASSERT_TRUE(request.fromData(kData.data(), static_cast<unsigned>(kData.size()), EVP_sha512(), false));
  writeFile(pki_->path("bad.tsq"), derOf(request));
  const std::vector<unsigned char> der = reply(pki_->path("bad.tsq"));
  TVyXTSPResponse response(der.data(), static_cast<int>(der.size()));
  EXPECT_EQ(response.status(), TS_STATUS_REJECTION);
  // The failure info is a bit string, and haseFailure() takes a bit number, not a mask. Checking a
  // second bit shows that it does not merely report that some failure is present.
  EXPECT_TRUE(response.haseFailure(TS_INFO_BAD_ALG));
  EXPECT_FALSE(response.haseFailure(TS_INFO_BAD_REQUEST));
  EXPECT_STREQ(getTSPRespStatusText(response.status()), "Отклонена");
  EXPECT_STREQ(getTSPRespFailureText(TS_INFO_BAD_ALG), "Неизвестный или неподдерживаемый алгоритм хеш-функции");
}

INSTANTIATE_TEST_SUITE_P(KeyKinds, TspExchange, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

TEST(TspMessages, NonceIsAPositiveIntegerWithoutLeadingZeros) {
  // The nonce is random, so a single draw proves little: a leading zero byte turns up in about one
  // draw of 256. With 64 rounds a missing trim shows in roughly one run out of five.
  for (int round = 0; round < 64; ++round) {
    TVyXTSPRequest request;
    const unsigned char digest[32] = {1};
    ASSERT_TRUE(request.fromDigest(digest, sizeof digest, EVP_sha256(), true));
    const ASN1_INTEGER* nonce = TS_REQ_get_nonce(request.req());
    ASSERT_NE(nonce, nullptr);
    // A negative value would have the type V_ASN1_NEG_INTEGER, because ASN1_INTEGER keeps the sign
    // in the type and only the magnitude in the bytes.
    EXPECT_EQ(ASN1_STRING_type(nonce), V_ASN1_INTEGER) << "positive";
    const int length = ASN1_STRING_length(nonce);
    EXPECT_LE(length, 8);
    EXPECT_GE(length, 1);
    // A single byte may be zero, since that is how the number zero is stored; in a longer value a
    // leading zero would be superfluous.
    if (length > 1) {
      EXPECT_NE(ASN1_STRING_get0_data(nonce)[0], 0) << "no leading zero byte";
    }
  }
  // Accepted sizes run from 1 to kTspMaxNonceBits, and anything outside gives null. The caller
  // owns the integer returned. Its length is only bounded from above, because dropped leading
  // zeros may make it shorter.
  for (int bits : {0, -1, kTspMaxNonceBits + 1}) EXPECT_EQ(makeTspNonce(bits), nullptr) << bits;
  ASN1_INTEGER* wide = makeTspNonce(kTspMaxNonceBits);
  ASSERT_NE(wide, nullptr);
  EXPECT_LE(ASN1_STRING_length(wide), kTspMaxNonceBits / 8);
  ASN1_INTEGER_free(wide);
}

TEST(TspMessages, ImprintAlgorithmAndRefusedInput) {
  // The imprint names the digest with an explicit NULL parameter.
  TVyXTSPRequest request;
  // Twenty bytes is the length of a SHA-1 digest, matching the algorithm passed with it.
  const unsigned char digest[20] = {7};
  ASSERT_TRUE(request.fromDigest(digest, sizeof digest, EVP_sha1(), false));
  EXPECT_EQ(TS_REQ_get_nonce(request.req()), nullptr);
  const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(TS_REQ_get_msg_imprint(request.req()));
  const ASN1_OBJECT* object = nullptr;
  int parameterType = -1;
  X509_ALGOR_get0(&object, &parameterType, nullptr, algorithm);
  EXPECT_EQ(OBJ_obj2nid(object), NID_sha1);
  EXPECT_EQ(parameterType, V_ASN1_NULL);
  EXPECT_EQ(TS_REQ_get_version(request.req()), 1);

  EXPECT_FALSE(request.fromDigest(nullptr, 20, EVP_sha1(), false));
  EXPECT_FALSE(request.fromDigest(digest, 0, EVP_sha1(), false));
  // With false, setPolicy() also takes a name that OpenSSL knows. "sha256" is no policy, just a
  // registered name that tells the two modes apart.
  EXPECT_FALSE(request.setPolicy("not an object", false));
  EXPECT_FALSE(request.setPolicy("sha256", true)) << "a name where a dotted identifier is required";
  EXPECT_TRUE(request.setPolicy("sha256", false));

  // Without a digest the national default digests the data.
  set_defUA_md(EVP_sha384());
  TVyXTSPRequest national;
  // SHA-384 is set as the default only for this call, so finding it in the imprint shows where the
  // digest came from. The default is cleared right after, as it would otherwise reach later tests.
  EXPECT_TRUE(national.fromData("abc", 3, nullptr, false));
  set_defUA_md(nullptr);
  X509_ALGOR_get0(&object, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(TS_REQ_get_msg_imprint(national.req())));
  EXPECT_EQ(OBJ_obj2nid(object), NID_sha384);

  TVyXTSPResponse none;
  EXPECT_EQ(none.status(), TVyXTSPResponse::kNoResponse);
  EXPECT_FALSE(none.haseFailure(0));
}

}  // namespace
