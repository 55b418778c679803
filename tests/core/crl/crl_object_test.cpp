// CRL objects against the openssl command line: full and delta CRLs made by
// `openssl ca -gencrl` read here with the revoked set and reasons that
// libcrypto reads from the same files; CRLs issued here accepted by
// `openssl crl -verify`; issuing refusals, numbering and the delta link.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/result_codes.h"
#include "core/crl/crl_fixture.h"
#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"
#include "core/keys/test_util.h"
#include "core/support/openssl_pki.h"
#include "core/support/key_csp.h"
#include "tests/support/file_contents.h"

using crltest::CrlTest;
using crltest::signWithNewKey;

namespace {

struct Revocation {
  const char* name;
  std::string args;
  int reason;  // as the index lists it at the base CRL
};

// The CRLReason of a serial in an OpenSSL CRL as libcrypto reads it: -2 not
// listed, -1 listed without reason.
int opensslReason(X509_CRL* crl, const ASN1_INTEGER* serial) {
  X509_REVOKED* e = nullptr;
  if (X509_CRL_get0_by_serial(crl, &e, serial) == 0 || e == nullptr) return -2;
  auto* r = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(e, NID_crl_reason, nullptr, nullptr));
  const int reason = r == nullptr ? -1 : static_cast<int>(ASN1_ENUMERATED_get(r));
  ASN1_ENUMERATED_free(r);
  return reason;
}

// The status a full CRL and its delta give for a serial as libcrypto reads
// the files: the delta's entry when it lists the serial, else the base's.
int opensslStatus(X509_CRL* base, X509_CRL* delta, const ASN1_INTEGER* serial) {
  const int inDelta = opensslReason(delta, serial);
  if (inDelta != -2) return inDelta;
  const int inBase = opensslReason(base, serial);
  return inBase == -2 ? -1 : inBase;
}

class CrlFiles : public CrlTest {
 protected:
  // Full CRL "base.crl" (number 1) with A on hold, B compromised (invalidity
  // date), C superseded; then a delta "delta.crl" (number 2, base 1) listing
  // A reinstated and D ceased.
  void makePair() {
    for (const char* n : {"A", "B", "C", "D", "E"}) ASSERT_FALSE(leaf(n).empty());
    ASSERT_TRUE(f_.revoke("A", "ca", "-crl_hold holdInstructionReject"));
    ASSERT_TRUE(f_.revoke("B", "ca", "-crl_compromise 20240102030405Z"));
    ASSERT_TRUE(f_.revoke("C", "ca", "-crl_reason superseded"));
    ASSERT_TRUE(f_.gencrl("ca", f_.path("base.crl")));
    ASSERT_TRUE(f_.revoke("D", "ca", "-crl_reason cessationOfOperation"));
    // The delta's database: A now reinstated, D new; B and C unchanged.
    std::string delta;
    std::istringstream lines(vytest::FileText(f_.path("index.txt")));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("CN=B") != std::string::npos || line.find("CN=C") != std::string::npos) continue;
      if (line.find("CN=A") != std::string::npos) {
        const size_t at = line.find(",holdInstruction");
        ASSERT_NE(at, std::string::npos) << line;
        const size_t end = line.find('\t', at);
        line = line.substr(0, at) + ",removeFromCRL" + line.substr(end);
      }
      if (line[0] == 'R') delta += line + "\n";
    }
    f_.write("delta.index", delta);
    ASSERT_TRUE(f_.gencrl("ca", f_.path("delta.crl"), "deltaCRL=critical,ASN1:INTEGER:1", "delta.index"));
  }
  ASN1_INTEGER* serialOf(const char* name) { return crltest::serialOfCert(f_.path(std::string(name) + ".pem")); }
};

}  // namespace

TEST_F(CrlFiles, FullAndDeltaFromOpensslGiveTheStatusOpensslReads) {
  makePair();
  TVyXCrl base(f_.path("base.crl").c_str());
  TVyXCrl delta(f_.path("delta.crl").c_str());
  ASSERT_FALSE(base.empty());
  ASSERT_FALSE(delta.empty());
  EXPECT_FALSE(base.isDelta());
  EXPECT_EQ(base.getCRLType(), 1);
  EXPECT_TRUE(delta.isDelta());
  EXPECT_EQ(delta.getCRLType(), 2);
  EXPECT_EQ(base.crlNumber(), 1);
  EXPECT_EQ(delta.crlNumber(), 2);
  EXPECT_EQ(delta.baseCrlNumber(), 1);
  EXPECT_EQ(base.numRev(), 3);
  EXPECT_EQ(delta.numRev(), 2);
  EXPECT_FALSE(base.modified());
  EXPECT_EQ(base.getVersion().getLong(), 1);
  EXPECT_TRUE(base.isOrdered());

  base.assignDeltaCrl(&delta);
  EXPECT_EQ(delta.sequenceBase(), 3);
  EXPECT_EQ(base.totalRev(), 5);
  EXPECT_EQ(base.absCrlNumber(), 2);
  EXPECT_TRUE(base.haseActualDelta());
  EXPECT_EQ(base.at(3), delta.revoked_at(0));
  EXPECT_EQ(base.sequenceAt(4), 4);
  EXPECT_EQ(base.at(5), nullptr);

  X509_CRL* osBase = crltest::loadCrl(f_.path("base.crl"));
  X509_CRL* osDelta = crltest::loadCrl(f_.path("delta.crl"));
  ASSERT_NE(osBase, nullptr);
  ASSERT_NE(osDelta, nullptr);
  const std::vector<std::pair<const char*, int>> expected = {{"A", 8}, {"B", 1}, {"C", 4}, {"D", 5}, {"E", -1}};
  for (const auto& [name, reason] : expected) {
    SCOPED_TRACE(name);
    ASN1_INTEGER* serial = serialOf(name);
    const TCASN1Integer s(serial, true);
    EXPECT_EQ(opensslStatus(osBase, osDelta, serial), reason);
    TCRevokeInfo info;
    EXPECT_EQ(base.getCurrentReason(s, &info), reason);
    if (reason >= 0) { EXPECT_EQ(info.reason, reason); }
    ASN1_INTEGER_free(serial);
  }
  // B's invalidity date as openssl wrote it.
  TVyX509Rev b;
  ASN1_INTEGER* bSerial = serialOf("B");
  ASSERT_TRUE(base.findRevoked(TCASN1Integer(bSerial, true), b, 0));
  TCASN1Time inv;
  ASSERT_TRUE(b.getInvalidityDate(inv));
  EXPECT_EQ(inv.toSortable(false, true), TCASN1Time(TCString("20240102030405Z")).toSortable(false, true));
  ASN1_INTEGER_free(bSerial);

  // The latest state of every serial over the pair; one identifier line per entry.
  TCRevokeVector v(4);
  TCStringList ids;
  EXPECT_EQ(base.getRevokesInfo(v, ids, 0), 4);
  EXPECT_EQ(ids.count(), 5);
  X509_CRL_free(osBase);
  X509_CRL_free(osDelta);
}

TEST_F(CrlFiles, IssuedHereIsVerifiedByOpenssl) {
  for (const char* n : {"A", "B"}) ASSERT_FALSE(leaf(n).empty());
  TVyX509 ca(TCString(f_.path("ca.pem")));
  TVyX509 a(TCString(f_.path("A.pem")));
  TVyX509 b(TCString(f_.path("B.pem")));
  EVP_PKEY* k = pkitest::loadKeyFile(f_.path("ca.key"));
  TCPrivateEVPKey key(k, false);
  KeyCsp csp(&key, &ca);

  TVyXCrl full;
  ASSERT_TRUE(full.addRev(a.makeRev(kCrlReasonHold, 0, 0, false)));
  ASSERT_TRUE(full.addRev(b.makeRev(kCrlReasonKeyCompromise, 1700000000, 1690000000, false)));
  const long next = static_cast<long>(time(nullptr)) + 86400;
  ASSERT_EQ(full.issue(&csp, next, 0), 0u);
  EXPECT_EQ(full.crlNumber(), 1);
  EXPECT_EQ(full.x509verify(&ca), 0u);
  ASSERT_TRUE(full.write(f_.path("full.der").c_str(), false));

  TVyXCrl delta;
  full.assignDeltaCrl(&delta);
  ASSERT_TRUE(delta.addRev(a.makeRev(kCrlReasonRemove, 0, 0, false)));
  ASSERT_EQ(delta.issue(&csp, next, 0), 0u);
  EXPECT_EQ(delta.crlNumber(), 2);
  EXPECT_EQ(delta.baseCrlNumber(), 1);
  ASSERT_TRUE(delta.write(f_.path("delta.pem").c_str(), true));

  int status = -1;
  std::string out = keytest::run("openssl crl -inform DER -in " + f_.path("full.der") + " -CAfile " +
                                 f_.path("ca.pem") + " -noout -text 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
  EXPECT_NE(out.find("Certificate Hold"), std::string::npos) << out;
  EXPECT_NE(out.find("Key Compromise"), std::string::npos) << out;
  EXPECT_NE(out.find("Invalidity Date"), std::string::npos) << out;
  EXPECT_NE(out.find("X509v3 CRL Number: \n                1"), std::string::npos) << out;
  out = keytest::run("openssl crl -in " + f_.path("delta.pem") + " -CAfile " + f_.path("ca.pem") + " -noout -text 2>&1",
                     &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
  EXPECT_NE(out.find("X509v3 Delta CRL Indicator: critical"), std::string::npos) << out;
  EXPECT_NE(out.find("Remove From CRL"), std::string::npos) << out;

  // The full CRL issued again with its delta linked takes the next number.
  ASSERT_EQ(full.issue(&csp, next, 0), 0u);
  EXPECT_EQ(full.crlNumber(), 3);
  EXPECT_EQ(delta.baseCrlNumber(), 3);
  EXPECT_TRUE(full.getDBIDStr().length() == 40);
  EXPECT_EQ(delta.getDBIDStr(), full.getDBIDStr().left(20));
}

// A container never takes a certificate of another key as its own; this CSP
// answers with one all the same, to show that issuing checks the signature.
class MismatchedCsp : public KeyCsp {
 public:
  MismatchedCsp(TCPrivateEVPKey* key, TVyX509* foreign) : KeyCsp(key), foreign_(foreign) {}
  TVyX509* getSelfCrt() override { return foreign_; }

 private:
  TVyX509* foreign_;
};

TEST_F(CrlFiles, IssuingIsRefusedWithoutAUsableCaAndChecksItsSignature) {
  ASSERT_FALSE(leaf("user").empty());
  ASSERT_FALSE(f_.make({"other", "/CN=Other CA", "ec", pkitest::kCaExts}).empty());
  TVyX509 ca(TCString(f_.path("ca.pem")));
  TVyX509 user(TCString(f_.path("user.pem")));
  TVyX509 other(TCString(f_.path("other.pem")));
  TCPrivateEVPKey caKey(pkitest::loadKeyFile(f_.path("ca.key")), false);
  TCPrivateEVPKey userKey(pkitest::loadKeyFile(f_.path("user.key")), false);
  KeyCsp noCert(&caKey);
  KeyCsp notCrlSigner(&userKey, &user);
  MismatchedCsp wrongKey(&userKey, &ca);
  KeyCsp good(&caKey, &ca);

  TVyXCrl crl;
  EXPECT_EQ(crl.issue(nullptr, 0, 0), vyrc::kNotInitialised);
  EXPECT_EQ(crl.issue(&noCert, 0, 0), vyrc::kIssuerNotFound);
  EXPECT_EQ(crl.issue(&notCrlSigner, 0, 0), vyrc::kNoIssuingRights);
  EXPECT_EQ(crl.crlNumber(), 0);
  // A key that is not the CA certificate's: signed, but the check reports it.
  EXPECT_EQ(crl.issue(&wrongKey, 0, 0), vyrc::kSignatureInvalid);
  EXPECT_FALSE(crl.issuing(true));

  TVyXCrl fresh;
  ASSERT_EQ(fresh.issue(&good, 0, 0), 0u);
  EXPECT_FALSE(fresh.isOrdered());  // no next update asked for
  EXPECT_NEAR(static_cast<double>(fresh.lastUpdate_t(false)), static_cast<double>(time(nullptr)), 5);
  EXPECT_EQ(fresh.verify(nullptr), vyrc::kKeyMissing);
  EXPECT_EQ(fresh.verify(ca.getPubKey()), 0u);
  EXPECT_EQ(fresh.verify(other.getPubKey()), vyrc::kSignatureInvalid);
  EXPECT_EQ(fresh.x509verify(&other), vyrc::kNoIssuingRights);
  EXPECT_EQ(fresh.x509verify(&ca), 0u);
  // A CRL without authorityKeyIdentifier names its key by its own subjectKeyIdentifier.
  EXPECT_EQ(fresh.getKeyID().toHex(false), TCASN1OctetString(const_cast<ASN1_OCTET_STRING*>(ca.getSubjectKeyID()), true).toHex(false));
  EXPECT_TRUE(fresh.autoFileName("").endsWith(".f_crl"));
}

// An EC key whose public point is another key's: it signs with its own
// private value, so the public half does not verify what it signs.
EVP_PKEY* keyWithForeignPublicHalf(EVP_PKEY* privateFrom, EVP_PKEY* publicFrom) {
  char group[64] = {};
  unsigned char point[256];
  size_t pointLen = 0;
  BIGNUM* priv = nullptr;
  EVP_PKEY* out = nullptr;
  if (EVP_PKEY_get_utf8_string_param(privateFrom, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) == 1 &&
      EVP_PKEY_get_octet_string_param(publicFrom, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &pointLen) == 1 &&
      EVP_PKEY_get_bn_param(privateFrom, OSSL_PKEY_PARAM_PRIV_KEY, &priv) == 1) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point, pointLen);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, priv);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    if (ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1) EVP_PKEY_fromdata(ctx, &out, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
  }
  BN_free(priv);
  return out;
}

// A CSP without a certificate of its own: the CRL it signs is checked with
// the public half of its key, which passes for a whole key pair and
// reports a key whose public half is not its own.
TEST_F(CrlFiles, SigningWithoutOwnCertificateChecksWithTheKeysPublicHalf) {
  ASSERT_FALSE(leaf("user").empty());
  TVyX509 ca(TCString(f_.path("ca.pem")));
  EVP_PKEY* caPkey = pkitest::loadKeyFile(f_.path("ca.key"));
  EVP_PKEY* userPkey = pkitest::loadKeyFile(f_.path("user.key"));
  ASSERT_NE(caPkey, nullptr);
  ASSERT_NE(userPkey, nullptr);
  EVP_PKEY* mixed = keyWithForeignPublicHalf(caPkey, userPkey);
  ASSERT_NE(mixed, nullptr);
  TCPrivateEVPKey caKey(caPkey, false);
  TCPrivateEVPKey mixedKey(mixed, false);
  KeyCsp whole(&caKey);
  KeyCsp broken(&mixedKey);

  TVyXCrl crl;
  crl.createCrl(&ca, 0, 0);
  EXPECT_EQ(crl.sign(&whole), 0u);
  EXPECT_EQ(crl.verify(ca.getPubKey()), 0u);
  EXPECT_EQ(crl.sign(&broken), vyrc::kSignatureInvalid);
  EVP_PKEY_free(userPkey);
}

TEST(CrlNumbers, CreateCrlNumbersAfterTheLinkedDeltaAndTheBase) {
  TVyXCrl fresh;
  fresh.createCrl(nullptr, 0, 0);
  EXPECT_EQ(fresh.crlNumber(), 1);
  EXPECT_TRUE(fresh.modified());

  TVyXCrl base, delta;
  base.setCrlNumber(5);
  delta.setCrlNumber(7);
  base.assignDeltaCrl(&delta);
  base.createCrl(nullptr, 0, 0);
  EXPECT_EQ(base.crlNumber(), 8);
  EXPECT_EQ(delta.baseCrlNumber(), 8);

  TVyXCrl d2;
  d2.setBaseCrlNumber(9);
  d2.setCrlNumber(3);
  d2.createCrl(nullptr, 0, 0);
  EXPECT_EQ(d2.crlNumber(), 10);
}

TEST(CrlPair, SequenceNumbersAndMovingDeltaEntries) {
  TVyXCrl base, delta;
  for (long s = 1; s <= 3; ++s)
    ASSERT_TRUE(base.addRev(TVyX509Rev(TCASN1Integer(s), TCASN1Time(static_cast<time_t>(1700000000 + s), false))));
  base.setCrlNumber(12);
  base.assignDeltaCrl(&delta);
  EXPECT_EQ(delta.baseCrlNumber(), 12);
  for (long s = 4; s <= 5; ++s)
    ASSERT_TRUE(delta.addRev(TVyX509Rev(TCASN1Integer(s), TCASN1Time(static_cast<time_t>(1700000000 + s), false))));
  EXPECT_EQ(delta.sequenceOf(0), 3);
  // A delta whose number is not above the base's is not counted, but reached.
  EXPECT_EQ(base.totalRev(), 3);
  EXPECT_NE(base.at(4), nullptr);
  TCString serial;
  EXPECT_EQ(base.getSerialAt(serial, 4), "05");
  delta.setCrlNumber(13);
  EXPECT_EQ(base.totalRev(), 5);

  EXPECT_TRUE(base.copyDeltaElements());
  base.createCrl(nullptr, 0, 0);
  signWithNewKey(base);
  delta.createCrl(nullptr, 0, 0);
  signWithNewKey(delta);
  EXPECT_EQ(base.numRev(), 5);
  EXPECT_EQ(delta.numRev(), 0);
  EXPECT_EQ(delta.sequenceBase(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(base.sequenceAt(i), i);
  // Both survive encoding: the base lists five, the delta none.
  TVyXCrl reread, rereadDelta;
  auto der = pkitest::derOf(base);
  ASSERT_NE(reread.d2i(der.data(), static_cast<int>(der.size())), nullptr);
  EXPECT_EQ(reread.numRev(), 5);
  der = pkitest::derOf(delta);
  ASSERT_NE(rereadDelta.d2i(der.data(), static_cast<int>(der.size())), nullptr);
  EXPECT_EQ(rereadDelta.numRev(), 0);

  EXPECT_EQ(TVyXCrl::getDeltaDBIDStr(TCString(std::string(40, 'A'))), TCString(std::string(20, 'A')));
  EXPECT_EQ(TVyXCrl::getDeltaDBIDStr(TCString(std::string(39, 'A'))), TCString(std::string(39, 'A')));
  EXPECT_FALSE(TVyXCrl::isDeltaCrlDBIDStr(std::string(64, 'A').c_str()));
  EXPECT_TRUE(TVyXCrl::isDeltaCrlDBIDStr(std::string(20, 'A').c_str()));
}

TEST(CrlPair, ActualityFollowsTheDelta) {
  TVyXCrl base, delta;
  const time_t now = time(nullptr);
  base.setNextUpdate(TCASN1Time(now + 3600, false));
  delta.setNextUpdate(TCASN1Time(now - 3600, false));
  delta.setBaseCrlNumber(1);
  delta.createCrl(nullptr, 0, static_cast<long>(now - 3600));
  base.assignDeltaCrl(&delta);
  ASSERT_FALSE(delta.empty());
  EXPECT_FALSE(base.isActual(0, true, 0));
  EXPECT_TRUE(base.isActual(0, false, 0));
}

TEST(CrlPair, FreshestCrlPointsAreWrittenAndReadBack) {
  TVyXCrl base;
  EXPECT_FALSE(base.setHttpDCDP("http://a/\nURI.9=evil"));
  ASSERT_TRUE(base.setHttpDCDP("http://one.example/d.crl;http://two.example/d.crl"));
  ASSERT_TRUE(base.setLdapDCDP("ldap://dir.example/cn=CA"));
  base.createCrl(nullptr, 0, 0);
  signWithNewKey(base);
  TVyXCrl reread;
  const auto der = pkitest::derOf(base);
  ASSERT_NE(reread.d2i(der.data(), static_cast<int>(der.size())), nullptr);
  // All URIs form one distribution point, named by its first URI.
  EXPECT_EQ(reread.getHttpDCDP(), "http://one.example/d.crl");
  EXPECT_EQ(reread.getLdapDCDP(), "ldap://dir.example/cn=CA");
}

TEST(CrlPair, LatestOfTwoAndDatesFrom2050) {
  TVyXCrl a, b;
  const time_t y2051 = TCASN1Time(TCString("20510101000000Z")).toTime_t(false);
  a.setNextUpdate(TCASN1Time(y2051, false));
  const ASN1_TIME* next = a.nextUpdate(false);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(ASN1_STRING_type(next), V_ASN1_GENERALIZEDTIME);
  EXPECT_EQ(a.nextUpdate_t(false), y2051);

  TCASN1OctetString keyA("\x01\x02\x03", 3), keyB("\x09\x09", 2);
  a.setAuthorityKeyID(keyA.peek());
  b.setAuthorityKeyID(keyB.peek());
  a.setLastUpdate(TCASN1Time(static_cast<time_t>(1700000000), false));
  b.setLastUpdate(TCASN1Time(static_cast<time_t>(1700000100), false));
  EXPECT_EQ(a.whoIsLatest(&b), nullptr);  // different issuers
  b.setAuthorityKeyID(keyA.peek());
  EXPECT_EQ(a.whoIsLatest(&b), &b);
  EXPECT_EQ(b.whoIsLatest(&a), &b);
}
