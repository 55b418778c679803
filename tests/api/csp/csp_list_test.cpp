// The CSP list over three containers: a CA and a user with EC keys and a
// user with an RSA key, picked by key, algorithm, signature and flags.
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include <string>

#include "api/csp/csp_list.h"
#include "csp_fixture.h"

namespace {

constexpr unsigned kCaFlag = 1;
constexpr unsigned kUserFlag = 2;

class CspList : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    pki_.root("ca", "/CN=List CA");
    pki_.issue("ecUser", "ca", "/CN=EC User");
    ASSERT_FALSE(pki_.make({"rsaUser", "/CN=RSA User", "rsa", pkitest::kLeafExts, "ca"}).empty());
    for (const char* name : {"ca", "ecUser", "rsaUser"}) {
      TVyX509Csp& csp = name == std::string("ca") ? ca_ : name == std::string("ecUser") ? ecUser_ : rsaUser_;
      ASSERT_EQ(csp.load(csptest::exportP12(pki_, name).c_str(), "pw"), 0u) << name;
    }
    ca_.flags() = kCaFlag;
    ecUser_.flags() = kUserFlag;
    rsaUser_.flags() = kUserFlag;
  }
  pkitest::TestPki pki_{"ec"};
  TVyX509Csp ca_, ecUser_, rsaUser_;
};

TEST_F(CspList, PicksByKeyAlgorithmSignatureAndFlags) {
  TVyX509CspList list;
  TVyX509Csp* ca = list.addCsp(&ca_);
  TVyX509Csp* ec = list.addCsp(&ecUser_);
  TVyX509Csp* rsa = list.addCsp(&rsaUser_);
  ASSERT_EQ(list.getCount(), 3);
  EXPECT_NE(ca, &ca_);  // the list holds copies
  EXPECT_EQ(list.addCsp(&ecUser_), ec);
  EXPECT_EQ(list.getCount(), 3);

  EXPECT_EQ(list.byKeyIDStr(ecUser_.keyIDStr().c_str()), ec);
  EXPECT_EQ(list.byKeyIDStr("00"), nullptr);
  EXPECT_EQ(list.byAlgID(rsaUser_.algIDStr().c_str()), rsa);
  EXPECT_EQ(list.byAlgID(ecUser_.algIDStr().c_str()), ca);

  const int ecKey = NID_X9_62_id_ecPublicKey;
  EXPECT_EQ(list.byAlgID_nids(ecKey, 0, true), ca);
  EXPECT_EQ(list.byAlgID_nids(NID_rsaEncryption, 0, true), rsa);
  EXPECT_EQ(list.byAlgID_nids(NID_rsaEncryption, NID_sha256WithRSAEncryption, false), nullptr);
  EXPECT_EQ(list.byAlgID_nids(NID_rsaEncryption, NID_ecdsa_with_SHA256, false), rsa);  // issued by the EC CA
  EXPECT_EQ(list.byAlgID_nidsFlag(ecKey, 0, kUserFlag), ec);
  EXPECT_EQ(list.byAlgID_nidsFlag(ecKey, 0, kUserFlag | kCaFlag), nullptr);
  EXPECT_EQ(list.byAlgID_nidsFlag(ecKey, 0, 0), ca);
  // No EC certificate is signed with SHA-1: the search falls back to any signature.
  EXPECT_EQ(list.byAlgID_nidsFlag(ecKey, NID_ecdsa_with_SHA1, kUserFlag), nullptr);
  EXPECT_EQ(list.findSutableIssuer(ecKey, NID_ecdsa_with_SHA1, kUserFlag), ec);
  EXPECT_EQ(list.findSutableIssuer(NID_rsaEncryption, 0, kCaFlag), nullptr);
}

TEST_F(CspList, TheLastRemainingCspBecomesTheDefault) {
  TVyX509CspList list;
  EXPECT_EQ(list.getDefault(), nullptr);
  TVyX509Csp* ca = list.addCsp(&ca_);
  TVyX509Csp* ec = list.setDefault(&ecUser_);
  TVyX509Csp* rsa = list.addCsp(&rsaUser_);
  EXPECT_EQ(list.getDefault(), ec);
  list.freeCsp(ec);
  EXPECT_EQ(list.getCount(), 2);
  EXPECT_EQ(list.getDefault(), rsa);
  list.deleteCsp(ca->keyIDStr().c_str());
  EXPECT_EQ(list.getCount(), 1);
  EXPECT_EQ(list.getDefault(), rsa);
  list.deleteCsp("no such key");
  list.freeCsp(rsa);
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(list.getDefault(), nullptr);
  // The caller's CSPs were never the list's.
  EXPECT_FALSE(ecUser_.empty());
}

}  // namespace
