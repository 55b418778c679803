// OCSP requests made here are answered by `openssl ocsp`, and requests and
// responses made by it are read here and written back unchanged.
#include "core/messages/ocsp_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages/protocol_status_texts.h"
#include "core/objects/class_table.h"
#include "core/oid/national_objects.h"
#include "core/support/openssl_pki.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/x509/x509_cert.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

using keytest::writeFile;
using pkitest::derOf;

namespace {

// A CA, an OCSP responder, a good, a revoked and an unlisted certificate,
// and the responder's index of the CA's certificates.
class OcspExchange : public ::testing::TestWithParam<const char*> {
 protected:
  // The index file is written outside the made() callback, so it is there for each test whatever
  // made() does with its callback. Inside the callback the CA comes first, because the other
  // certificates name it as their issuer.
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(GetParam());
    pki_ = std::make_unique<pkitest::TestPki>(GetParam());
    pki_->made("ocsp", [this] {
      pki_->root("ca", "/CN=OCSP Test CA");
      // The responder signs in the CA's place with its own key, and OpenSSL accepts such a
      // delegated signer only if the CA issued its certificate with the OCSPSigning usage. Without
      // it the verification of the written-back response fails.
      pki_->issue("responder", "ca", "/CN=Responder",
                  "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=OCSPSigning\n");
      pki_->issue("good", "ca", "/CN=Good");
      pki_->issue("revoked", "ca", "/CN=Revoked");
      pki_->issue("unlisted", "ca", "/CN=Unlisted");
    });
    // Each row is tab-separated: state, expiry, revocation date with reason, serial, file name,
    // subject. A valid row keeps its revocation field empty, hence the two tabs after the first
    // date. "unlisted" gets no row, and that is what makes the responder answer unknown for it.
    // The temporary stream closes at the end of the statement, so the file is complete before
    // openssl reads it.
    std::ofstream(pki_->path("index.txt")) << "V\t491231235959Z\t\t" << serialHex("good") << "\tunknown\t/CN=Good\n"
                                           << "R\t491231235959Z\t240101000000Z,keyCompromise\t"
                                           << serialHex("revoked") << "\tunknown\t/CN=Revoked\n";
  }
  // The tool prints "serial=" followed by hex digits and a line end. The line end has to go, since
  // it would split the index row in two. Should there be no '=', npos + 1 wraps to 0 and the whole
  // text is kept.
  std::string serialHex(const std::string& name) {
    std::string out = pki_->output("openssl x509 -in " + pki_->pem(name) + " -noout -serial");
    out = out.substr(out.find('=') + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // `openssl ocsp` answers the request file; the response's DER.
  std::vector<unsigned char> answer(const std::string& requestFile) {
    // The answer is worked out from files alone, without a server. Each call overwrites resp.der,
    // so the bytes are read back at once.
    pki_->ok("openssl ocsp -index " + pki_->path("index.txt") + " -rsigner " + pki_->pem("responder") + " -rkey " +
             pki_->key("responder") + " -CA " + pki_->pem("ca") + " -reqin " + requestFile + " -respout " +
             pki_->path("resp.der") + " -ndays 1");
    return vytest::FileBytes(pki_->path("resp.der"));
  }
  // Loads the certificate anew on each call and returns a borrowed pointer, which callers must not
  // free. It stays valid until the fixture is destroyed: growth of the vector moves the owning
  // pointers, not the certificates.
  X509* cert(const std::string& name) {
    certs_.emplace_back(pki_->load(name), X509_free);
    return certs_.back().get();
  }

  std::unique_ptr<pkitest::TestPki> pki_;
  std::vector<std::unique_ptr<X509, void (*)(X509*)>> certs_;
};

TEST_P(OcspExchange, RequestMadeHereAnsweredByOpenssl) {
  // The constructor makes ID 0 and each create() appends one more, so IDs 0, 1 and 2 are good,
  // revoked and unlisted. Only the middle one is given a digest, which leaves one request with
  // mixed algorithms.
  TVyXOCSPRequest request(cert("good"), cert("ca"), nullptr);
  ASSERT_TRUE(request.create(cert("revoked"), cert("ca"), EVP_sha256()));
  ASSERT_TRUE(request.create(cert("unlisted"), cert("ca"), nullptr));
  EXPECT_EQ(request.getClass(), kVyXClassOcspRequest);
  // With three IDs the valid indexes are 0 to 2. One past the end and a negative index both give
  // null.
  ASSERT_NE(request.certID(2), nullptr);
  EXPECT_EQ(request.certID(3), nullptr);
  EXPECT_EQ(request.oneReq(-1), nullptr);

  // Without a digest a certificate of an international key is named by
  // SHA-1, one of a national key by GOST 34.311.
  ASN1_OBJECT* digest = nullptr;
  // The object returned through digest still belongs to the certificate ID and must not be freed.
  // The null arguments are parts of the ID that are not wanted.
  ASSERT_EQ(OCSP_id_get0_info(nullptr, &digest, nullptr, nullptr, request.certID(0)), 1);
  const bool national = std::string(GetParam()) == pkitest::kDstuKind;
  EXPECT_EQ(OBJ_obj2nid(digest), national ? vyNid(VyObj::Gost34311) : NID_sha1);

  writeFile(pki_->path("req.der"), derOf(request));
  // Only ID 1 was made with SHA-256, so finding that name in the listing shows that the digest
  // passed to create() reached the encoded request.
  const std::string text = pki_->output("openssl ocsp -reqin " + pki_->path("req.der") + " -req_text");
  EXPECT_NE(text.find("Hash Algorithm: sha256"), std::string::npos) << text;

  const std::vector<unsigned char> der = answer(pki_->path("req.der"));
  TVyXOCSPResponse response(der.data(), static_cast<int>(der.size()));
  EXPECT_EQ(response.getClass(), kVyXClassOcspResponse);
  EXPECT_EQ(response.status(), OCSP_RESPONSE_STATUS_SUCCESSFUL);
  ASSERT_NE(response.body(), nullptr);
  EXPECT_EQ(response.body(), response.body()) << "decoded once";
  // The responder writes its single responses in the order of the request's IDs, so position i
  // here answers certID(i). Index 3 has no answer and gives the marker value instead of a
  // certificate status.
  EXPECT_EQ(response.certStatus(0), V_OCSP_CERTSTATUS_GOOD);
  EXPECT_EQ(response.certStatus(1), V_OCSP_CERTSTATUS_REVOKED);
  EXPECT_EQ(response.certStatus(2), V_OCSP_CERTSTATUS_UNKNOWN);
  EXPECT_EQ(response.certStatus(3), TVyXOCSPResponse::kNoSingleResponse);
  // certStatus() goes by position and findStatus() by certificate ID; both must reach the same
  // single response.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(response.findStatus(request.certID(i)), response.certStatus(i)) << i;

  // An ID the response does not answer.
  TVyX509 good(X509_dup(cert("good"))), ca(X509_dup(cert("ca")));
  // This names the same certificate as ID 0, but with SHA-256 where ID 0 used the default digest.
  // The serial numbers agree and the issuer hashes do not, so the lookup has to compare the whole
  // ID and not the serial alone.
  TVyXOCSPRequest other(&good, &ca, EVP_sha256());
  EXPECT_EQ(response.findSingleResp(other.certID(0)), nullptr);
  EXPECT_EQ(response.findStatus(other.certID(0)), TVyXOCSPResponse::kNoSingleResponse);
}

TEST_P(OcspExchange, MessagesMadeByOpensslReadAndWrittenBack) {
  // The digest option applies to the certificates named after it, so -sha256 has to stand before
  // -cert.
  pki_->ok("openssl ocsp -issuer " + pki_->pem("ca") + " -sha256 -cert " + pki_->pem("revoked") + " -reqout " +
           pki_->path("oreq.der"));
  const std::vector<unsigned char> requestDer = vytest::FileBytes(pki_->path("oreq.der"));
  TVyXOCSPRequest request(requestDer.data(), static_cast<int>(requestDer.size()));
  ASSERT_NE(request.certID(0), nullptr);
  TVyXOCSPRequest ours(cert("revoked"), cert("ca"), EVP_sha256());
  // OCSP_id_cmp gives 0 only when the digest algorithm, both issuer hashes and the serial number
  // agree.
  EXPECT_EQ(OCSP_id_cmp(request.certID(0), ours.certID(0)), 0);
  EXPECT_EQ(derOf(request), requestDer);

  const std::vector<unsigned char> responseDer = answer(pki_->path("oreq.der"));
  TVyXOCSPResponse response(responseDer.data(), static_cast<int>(responseDer.size()));
  EXPECT_EQ(response.findStatus(ours.certID(0)), V_OCSP_CERTSTATUS_REVOKED);
  EXPECT_EQ(derOf(response), responseDer);

  // The response written here is verified by openssl.
  writeFile(pki_->path("back.der"), derOf(response));
  // Given -issuer and -cert, openssl builds a request to compare the response with, and would put
  // a fresh nonce in it. The response can only carry the nonce of oreq.der, so -no_nonce keeps the
  // two from clashing. The digest must again be SHA-256, or the ID looked for would not be the one
  // answered.
  const std::string out =
      pki_->output("openssl ocsp -respin " + pki_->path("back.der") +
               " -no_nonce -CAfile " + pki_->pem("ca") + " -issuer " + pki_->pem("ca") + " -sha256 -cert " +
                   pki_->pem("revoked"));
  EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
  EXPECT_NE(out.find(": revoked"), std::string::npos) << out;

  // A copy, or the structure itself, held by a new response object.
  TVyXOCSPResponse copy(response.resp(), true);
  EXPECT_EQ(derOf(copy), responseDer);
  // With false the new object adopts the pointer instead of duplicating it, so get(true) has to
  // give the structure up; otherwise two objects would free it. For that reason this step comes
  // last and response is not used after it.
  TVyXOCSPResponse taken(response.get(true), false);
  EXPECT_EQ(taken.certStatus(0), V_OCSP_CERTSTATUS_REVOKED);
}

// Each TEST_P above runs once for each of these key kinds, and the kind reaches the fixture
// through GetParam().
INSTANTIATE_TEST_SUITE_P(KeyKinds, OcspExchange, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

TEST(OcspMessages, EmptyAndUnreadable) {
  TVyXOCSPResponse none;
  EXPECT_EQ(none.status(), TVyXOCSPResponse::kNoResponse);
  EXPECT_EQ(none.body(), nullptr);
  EXPECT_EQ(none.certStatus(0), TVyXOCSPResponse::kNoSingleResponse);

  // The outer header promises three bytes of content and only two follow, so decoding fails. Both
  // message classes must then behave like empty objects: null from peek() and marker values or
  // null from the accessors.
  const unsigned char garbage[] = {0x30, 0x03, 0x0A, 0x01};
  TVyXOCSPResponse broken(garbage, sizeof garbage);
  EXPECT_EQ(broken.peek(), nullptr);
  EXPECT_EQ(broken.status(), TVyXOCSPResponse::kNoResponse);
  TVyXOCSPRequest badRequest(garbage, sizeof garbage);
  EXPECT_EQ(badRequest.peek(), nullptr);
  EXPECT_EQ(badRequest.certID(0), nullptr);
  // The casts choose between the two overloads of create(), since a bare nullptr would fit either.
  // A missing certificate is reported by false.
  EXPECT_FALSE(badRequest.create(static_cast<X509*>(nullptr), nullptr, nullptr));
  EXPECT_FALSE(badRequest.create(static_cast<TVyX509*>(nullptr), nullptr, nullptr));

  // The crypto library reads a constructed end-of-contents octet (20 00) as
  // the certificate ID's digest parameters but writes it back as 00 00,
  // which it cannot read again: such a request is refused when read.
  const unsigned char unwritable[] = {
      0x30, 0x43, 0x30, 0x41, 0x30, 0x3f, 0x30, 0x3d, 0x30, 0x3b, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03,
      0x02, 0x1a, 0x20, 0x00, 0x04, 0x14, 0x43, 0x1c, 0x8c, 0xd7, 0xe0, 0x8e, 0x45, 0xb4, 0xdc, 0xa3, 0x44,
      0x96, 0xb0, 0xdc, 0x66, 0xd6, 0x58, 0x1e, 0x2e, 0x0c, 0x04, 0x14, 0x6e, 0x31, 0x01, 0xbb, 0x1f, 0x76,
      0xc5, 0x35, 0xf8, 0x70, 0xbb, 0x63, 0x9b, 0x07, 0x37, 0xfe, 0xbb, 0x8a, 0xfe, 0x9c, 0x02, 0x02, 0x01, 0x02};
  // Decoding advances the pointer it is given, so it works on p while the array stays at hand for
  // the checks below.
  const unsigned char* p = unwritable;
  OCSP_REQUEST* stock = d2i_OCSP_REQUEST(nullptr, &p, sizeof unwritable);
  ASSERT_NE(stock, nullptr) << "the crypto library reads it";
  OCSP_REQUEST_free(stock);
  TVyXOCSPRequest unwritableRequest(unwritable, sizeof unwritable);
  EXPECT_EQ(unwritableRequest.peek(), nullptr);
  std::vector<unsigned char> fixed(unwritable, unwritable + sizeof unwritable);
  // The first row holds bytes 0 to 16, so index 19 is the 0x20 in the second row. Only this tag
  // changes; the zero length after it stays, and with it the lengths of all the enclosing
  // structures.
  fixed[19] = 0x05;  // NULL
  TVyXOCSPRequest fixedRequest(fixed.data(), static_cast<int>(fixed.size()));
  EXPECT_NE(fixedRequest.peek(), nullptr) << "the same request with NULL parameters is read";

  // A response without body carries only its status.
  TVyXOCSPResponse later(OCSP_response_create(OCSP_RESPONSE_STATUS_TRYLATER, nullptr), false);
  // OpenSSL lets a response be built from a status with a null body. The status must be readable
  // then, while body() stays null.
  EXPECT_EQ(later.status(), OCSP_RESPONSE_STATUS_TRYLATER);
  EXPECT_EQ(later.body(), nullptr);
  EXPECT_STREQ(getOCSPRespStatusText(later.status()), getTSPRespStatusText(3));
}

// The certificate ID hashes the issuer's name and key only, so a certificate
// that merely names a DSTU 4145 key is enough to see the digest chosen. The
// national default is set to a stand-in, the engine's digest being optional.
TEST(OcspMessages, DigestChosenByKeyAlgorithm) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vyBindNationalObjects();
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=CA");
  pki.issue("leaf", "ca", "/CN=Leaf");
  std::unique_ptr<X509, void (*)(X509*)> ca(pki.load("ca"), X509_free);
  std::unique_ptr<X509, void (*)(X509*)> leaf(pki.load("leaf"), X509_free);
  const unsigned char keyBytes[] = {0x04, 0x02, 0x01, 0x02};
  // The call takes ownership of the key bytes and frees them with the certificate, so it gets a
  // heap copy and not the local array. The leaf changes in memory only; its signature no longer
  // fits, which does not matter for a certificate ID.
  ASSERT_EQ(X509_PUBKEY_set0_param(X509_get_X509_PUBKEY(leaf.get()), OBJ_nid2obj(vyNid(VyObj::Dstu4145le)),
                                   V_ASN1_UNDEF, nullptr, static_cast<unsigned char*>(OPENSSL_memdup(keyBytes, 4)), 4),
            1);
  // Two different digests are set so that the result tells which default was used. Both IDs have
  // the same CA as issuer, so what differs is the key of the certificate itself: the altered leaf
  // must give SHA-512 and the CA's own EC key SHA-384.
  set_defUA_md(EVP_sha512());
  set_defNonUA_md(EVP_sha384());
  TVyXOCSPRequest request(leaf.get(), ca.get(), nullptr);
  ASSERT_TRUE(request.create(ca.get(), ca.get(), nullptr));
  // The defaults outlive the request objects, so they are cleared for the tests that follow. Both
  // IDs exist by now and keep the digest they were made with.
  set_defUA_md(nullptr);
  set_defNonUA_md(nullptr);
  ASN1_OBJECT* digest = nullptr;
  ASSERT_EQ(OCSP_id_get0_info(nullptr, &digest, nullptr, nullptr, request.certID(0)), 1);
  EXPECT_EQ(OBJ_obj2nid(digest), NID_sha512) << "national key";
  ASSERT_EQ(OCSP_id_get0_info(nullptr, &digest, nullptr, nullptr, request.certID(1)), 1);
  EXPECT_EQ(OBJ_obj2nid(digest), NID_sha384) << "international key";
}

TEST(ProtocolStatusTexts, Tables) {
  struct Row {
    const char* (*fn)(int);
    int code;
    const char* text;
  };
  // A code without a text gives an empty string, not null: OCSP 4, which the protocol leaves
  // unused, and -1, time-stamp status 6 and failure 1.
  const Row rows[] = {
      {getOCSPRespStatusText, 0, "Успешная обработка"},
      {getOCSPRespStatusText, 1, "Неверный формат OCSP-запроса"},
      {getOCSPRespStatusText, 2, "Внутренняя ошибка OCSP-сервера"},
      {getOCSPRespStatusText, 4, ""},
      {getOCSPRespStatusText, 5, "Требуется подписать OCSP-запрос"},
      {getOCSPRespStatusText, 6, "Ошибка авторизации OCSP-запроса"},
      {getOCSPRespStatusText, 7, "Неверный формат отклика"},
      {getOCSPRespStatusText, -1, ""},
      {getTSPRespStatusText, 0, "Выработана успешно"},
      {getTSPRespStatusText, 1, "Выработана с изменениями"},
      {getTSPRespStatusText, 2, "Отклонена"},
      {getTSPRespStatusText, 4, "Ожидает отзыва"},
      {getTSPRespStatusText, 5, "Отозван"},
      {getTSPRespStatusText, 6, ""},
      {getTSPRespFailureText, 0, "Неизвестный или неподдерживаемый алгоритм хеш-функции"},
      {getTSPRespFailureText, 1, ""},
      {getTSPRespFailureText, 2, "Транзакция не разрешена или не поддерживается"},
      {getTSPRespFailureText, 5, "Некорректный формат запроса"},
      {getTSPRespFailureText, 14, "Источник времени недоступен"},
      {getTSPRespFailureText, 15, "Запрашиваемая политика не поддерживается"},
      {getTSPRespFailureText, 16, "Запрашиваемое расширение не поддерживается"},
      {getTSPRespFailureText, 17, "Запрашиваемая дополнительная информация неизвестна или недоступна"},
      {getTSPRespFailureText, 25, "Запрос не может быть обработан из-за сбоя системы"},
  };
  for (const Row& row : rows) EXPECT_STREQ(row.fn(row.code), row.text) << row.code;
  // Only the presence of this text is checked here; EmptyAndUnreadable compares it with the
  // time-stamp text for status 3.
  EXPECT_STRNE(getOCSPRespStatusText(3), "");
}

}  // namespace
