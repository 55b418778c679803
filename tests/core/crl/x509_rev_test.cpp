// CRL entries: entries of CRLs made by `openssl ca` read here with the
// reasons, dates and serials openssl wrote; entries made here, their
// extensions, record identifiers and texts.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "core/crl/crl_fixture.h"
#include "core/crl/x509_rev.h"
#include "core/support/openssl_pki.h"
#include "core/common/shared_texts.h"
#include "core/objects/class_table.h"

using crltest::CrlTest;

namespace {

// The entry of `serial` in a crypto-library CRL; null when not listed.
X509_REVOKED* entryOf(X509_CRL* crl, const ASN1_INTEGER* serial) {
  // The list and its entries stay owned by the CRL, so the pointer returned here is good only
  // until X509_CRL_free. A CRL without entries gives a null list, whose count is -1, and the loop
  // does not run.
  STACK_OF(X509_REVOKED)* list = X509_CRL_get_REVOKED(crl);
  for (int i = 0; i < sk_X509_REVOKED_num(list); ++i) {
    X509_REVOKED* e = sk_X509_REVOKED_value(list, i);
    if (ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(e), serial) == 0) return e;
  }
  return nullptr;
}

// A UTC time given as YYYYMMDDHHMMSSZ.
time_t utc(const char* text) { return TCASN1Time(TCString(text)).toTime_t(false); }

}  // namespace

// The rows are walked twice: first to issue and revoke the certificates, then, after a single
// gencrl, to look each one up in that CRL by its serial. Revoking has to come before gencrl,
// because a CRL lists what is revoked at the moment it is made.
TEST_F(CrlTest, EntriesOfOpensslCrlReadWithTheirReasonsAndDates) {
  // In a row, reason -1 stands for an entry without a reason extension, and invalidity 0 for one
  // without an invalidity date.
  struct Row {
    const char* name;
    std::string args;
    int reason;
    time_t invalidity;
  } rows[] = {
      {"compromised", "-crl_compromise 20240102030405Z", 1, utc("20240102030405Z")},
      {"held", "-crl_hold holdInstructionReject", 6, 0},
      {"superseded", "-crl_reason superseded", 4, 0},
      {"plain", "", -1, 0},
  };
  for (const Row& r : rows) {
    ASSERT_FALSE(leaf(r.name).empty());
    ASSERT_TRUE(f_.revoke(r.name, "ca", r.args));
  }
  ASSERT_TRUE(f_.gencrl("ca", f_.path("ca.crl")));
  X509_CRL* crl = crltest::loadCrl(f_.path("ca.crl"));
  ASSERT_NE(crl, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASN1_INTEGER* serial = crltest::serialOfCert(f_.path(std::string(r.name) + ".pem"));
    X509_REVOKED* e = entryOf(crl, serial);
    ASSERT_NE(e, nullptr);
    // The numbers are the CRLReason codes of X.509: key compromise is 1, superseded 4 and hold 6.
    EXPECT_EQ(getRevRevokeReason(e), r.reason);
    EXPECT_EQ(getInvalidityDate(e, false), r.invalidity);
    // openssl stamps the revocation with the current clock, so only nearness to now can be
    // checked; 600 seconds leave room for a slow run.
    EXPECT_NEAR(static_cast<double>(getRevokationDate(e, false)), static_cast<double>(time(nullptr)), 600);
    // Filled with "x" beforehand, so the empty string seen afterwards must have been written by
    // getRevokedSKID, although it returns 0 for an entry without a key identifier.
    char skid[64] = "x";
    EXPECT_EQ(getRevokedSKID(e, skid), 0);
    EXPECT_STREQ(skid, "");

    TVyX509Rev rev(e);
    EXPECT_EQ(rev.getClass(), kVyXClassCrlEntry);
    EXPECT_EQ(rev.getReason(), r.reason);
    EXPECT_EQ(rev.cachedReason(), r.reason);
    EXPECT_EQ(ASN1_INTEGER_cmp(rev.getSerialNum(), serial), 0);
    // serial is freed at the end of the pass, before this object is destroyed, so the object must
    // not own that pointer.
    TCASN1Integer expected(serial, true);
    EXPECT_EQ(rev.getSerial().toHex(), expected.toHex());
    TCASN1Time inv;
    EXPECT_EQ(rev.getInvalidityDate(inv), r.invalidity != 0);
    if (r.invalidity != 0) { EXPECT_EQ(inv.toTime_t(false), r.invalidity); }
    // The same entry read again from its DER has the same record identifier.
    TVyX509Rev again;
    const auto der = pkitest::derOf(rev);
    ASSERT_NE(again.d2i(der.data(), static_cast<int>(der.size())), nullptr);
    EXPECT_EQ(again.getRevokeIDStr(), rev.getRevokeIDStr());
    EXPECT_EQ(again.id(), getRevRecID(e));
    EXPECT_TRUE(again == rev);
    ASN1_INTEGER_free(serial);
  }
  X509_CRL_free(crl);
}

// The calls build on one another, so their order matters. setReason returns true only when it
// really adds the extension, and getReason and cachedReason are both checked because they can
// differ.
TEST(CrlEntry, ReasonSettersFollowTheAddOnlyRule) {
  TVyX509Rev rev(TCASN1Integer(static_cast<long>(0x1234)), TCASN1Time(static_cast<time_t>(1700000000), false));
  EXPECT_FALSE(rev.setReason(-1));  // nothing to add: no extension, cached -1
  EXPECT_EQ(rev.getReason(), -1);
  EXPECT_EQ(rev.cachedReason(), -1);
  EXPECT_TRUE(rev.setReason(6));
  EXPECT_FALSE(rev.setReason(1));  // a second reason is refused
  EXPECT_EQ(rev.getReason(), 6);
  EXPECT_EQ(rev.cachedReason(), 6);
  EXPECT_FALSE(rev.setReason(-1));  // the extension stays, the cache says none
  EXPECT_EQ(rev.getReason(), 6);
  EXPECT_EQ(rev.cachedReason(), -1);
  // The invalidity date obeys the same rule: the second call returns false, and the first date,
  // 1600000000, is what the entry still holds.
  EXPECT_TRUE(rev.setInvalidityDate(TCASN1Time(static_cast<time_t>(1600000000), false)));
  EXPECT_FALSE(rev.setInvalidityDate(TCASN1Time(static_cast<time_t>(1500000000), false)));
  EXPECT_EQ(getInvalidityDate(rev.get(false), false), 1600000000);
}

TEST(CrlEntry, EqualityAndRecordIdentifierFollowSerialDateAndReason) {
  const TCASN1Integer serial(static_cast<long>(77));
  TVyX509Rev a(serial, TCASN1Time(static_cast<time_t>(1700000000), false));
  TVyX509Rev b(serial, TCASN1Time(static_cast<time_t>(1700000001), false));
  TVyX509Rev c(a);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == c);
  EXPECT_EQ(a.id(), c.id());
  EXPECT_NE(a.id(), b.id());
  // d starts with the serial and date of a, so the reason is what sets the two identifiers apart.
  TVyX509Rev d(a.get(false));
  d.setReason(1);
  EXPECT_NE(d.id(), a.id());
  const TCString text = a.getRevokeIDStr();
  // Sixteen hexadecimal digits hold 64 bits; a shorter text passes too, so leading zeros are not
  // required.
  EXPECT_LE(text.length(), 16);
  EXPECT_GT(text.length(), 0);
  for (int i = 0; i < text.length(); ++i) EXPECT_TRUE(isxdigit(text[i]) && !islower(text[i])) << text.c_str();
  // A null entry is accepted here and gives the values of an absent part: identifier 0, reason -1,
  // dates 0.
  EXPECT_EQ(getRevRecID(nullptr), 0u);
  EXPECT_EQ(getRevRevokeReason(nullptr), -1);
  EXPECT_EQ(getRevokationDate(nullptr, false), 0);
  EXPECT_EQ(getInvalidityDate(nullptr, false), 0);
}

TEST(CrlEntry, DatesFrom2050AreGeneralizedTime) {
  // UTCTime has a two-digit year in which 50 to 99 mean 19xx, so 2051 would read back as 1951.
  // X.509 therefore uses GeneralizedTime from 2050 on, and the last day of 2049 below is still
  // UTCTime.
  const time_t t2051 = utc("20510601120000Z");
  TVyX509Rev rev(TCASN1Integer(static_cast<long>(5)), TCASN1Time(t2051, false));
  const ASN1_TIME* date = X509_REVOKED_get0_revocationDate(rev.get(false));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(ASN1_STRING_type(date), V_ASN1_GENERALIZEDTIME);
  EXPECT_EQ(getRevokationDate(rev.get(false), false), t2051);
  TVyX509Rev y2049(TCASN1Integer(static_cast<long>(5)), TCASN1Time(utc("20491231000000Z"), false));
  EXPECT_EQ(ASN1_STRING_type(X509_REVOKED_get0_revocationDate(y2049.get(false))), V_ASN1_UTCTIME);
}

TEST_F(CrlTest, EntriesMadeFromCertificates) {
  ASSERT_FALSE(leaf("user").empty());
  TVyX509 ca(TCString(f_.path("ca.pem")));
  TVyX509 user(TCString(f_.path("user.pem")));
  // Both times 0: revocation and invalidity dates are now, and equal.
  TVyX509Rev rev = user.makeRev(1, 0, 0, false);
  TCASN1Time inv;
  ASSERT_TRUE(rev.getInvalidityDate(inv));
  EXPECT_EQ(inv.toTime_t(false), rev.getDate().toTime_t(false));
  EXPECT_NEAR(static_cast<double>(inv.toTime_t(false)), static_cast<double>(time(nullptr)), 5);
  EXPECT_EQ(rev.commonName(), "user");
  EXPECT_FALSE(rev.isCA());
  EXPECT_EQ(rev.getSerial().toHex(), user.getSerial().toHex());

  TVyX509Rev caRev = ca.makeRev(2, 1700000000, 1690000000, false);
  EXPECT_TRUE(caRev.isCA());
  const X509_REVOKED* e = caRev.get(false);
  // An entry made from a CA certificate carries basicConstraints, marked critical. The search
  // begins after index -1, so at the first extension, and a negative result means none was found.
  const int at = X509_REVOKED_get_ext_by_NID(e, NID_basic_constraints, -1);
  ASSERT_GE(at, 0);
  EXPECT_EQ(X509_EXTENSION_get_critical(X509_REVOKED_get_ext(e, at)), 1);
  TCString description;
  caRev.getDescription(description);
  EXPECT_TRUE(description.endsWith("\n+")) << description.c_str();
  EXPECT_TRUE(description.contains(getRevokedReason(2)));

  // The entry of a certificate's own revocation data carries its key identifier.
  user.setRevoked(4, 1700000000);
  TVyX509Rev own = user.getRev();
  EXPECT_EQ(own.getReason(), 4);
  TCASN1OctetString ski(const_cast<ASN1_OCTET_STRING*>(user.getSubjectKeyID()), true);
  EXPECT_EQ(own.getSubjectKeyIDStr(), ski.toHex(false));
  // The key identifier is read in two ways, from the raw entry and through the object, and both
  // must give the same text.
  char skid[64];
  EXPECT_EQ(getRevokedSKID(own.get(false), skid), 1);
  EXPECT_STREQ(skid, own.getSubjectKeyIDStr().c_str());
  own.removeSKID_ext();
  EXPECT_TRUE(own.getSubjectKeyIDStr().empty());
}

TEST(CrlEntry, TextsWithoutOptionalParts) {
  TVyX509Rev rev(TCASN1Integer(static_cast<long>(0xABCD)), TCASN1Time(static_cast<time_t>(1700000000), false));
  TCString description;
  rev.getDescription(description);
  // The entry has no reason extension, yet the description shows the text for reason 0 and not an
  // empty place.
  EXPECT_TRUE(description.contains(getRevokedReason(0)));
  EXPECT_TRUE(description.endsWith("\n-\n-")) << description.c_str();
  TCString view;
  // commonName() gives a reference, so the name can be set directly; the markup in it lets the
  // next check see whether getView escapes it.
  rev.commonName() = "<b>owner</b>";
  rev.getView(view, false, nullptr);
  EXPECT_FALSE(view.contains("<b>owner</b>"));  // escaped
  EXPECT_TRUE(view.contains(rev.getRevokeIDStr().c_str()));
  EXPECT_TRUE(rev.shortDescr().contains(rev.getSerial().toHex().c_str()));
}
