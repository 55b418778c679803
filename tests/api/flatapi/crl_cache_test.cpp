// The CRL cache over a real database: a CA, its users, a full CRL and delta
// CRLs made by `openssl ca` (hold, removeFromCRL, invalidity dates);
// statuses are compared with what `openssl crl -text` lists, the refresh
// runs on an injected clock, and queries run in threads while CRLs change.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/db/db_client.h"
#include "api/flatapi/VyX509API.h"
#include "api/flatimpl/ca_chains.h"
#include "api/flatimpl/crl_cache.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "tests/api/flatapi/crl_listing.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/support/shell.h"
#include "tests/vyx509db/object_fixtures.h"

namespace {

constexpr int kUsers = 6;

// The CA, six users and the CRLs, made once per test process:
//   crl1 (full, number 1): u1 keyCompromise with an invalidity date, u2 and
//     u6 on hold, u3 superseded;
//   delta2 (number 2): u2 removeFromCRL, u4 on hold, the rest as before;
//   delta3 (number 3): delta2 and u5 superseded;
//   foreign: a self-signed certificate that is no issuer of anything.
struct CrlPki {
  std::string dir;
  bool made = false;
};

const CrlPki& crlPki() {
  static const CrlPki pki = [] {
    CrlPki p{vytest::ProcessTempDir() + "crlpki/"};
    const std::string d = vytest::ShellQuote(p.dir);
    {
      vytest::ShellOutput("mkdir -p " + d + "/certs");
      std::ofstream cnf(p.dir + "ca.cnf");
      cnf << "[ca]\ndefault_ca = c\n[c]\ndir = " << p.dir << "\ndatabase = $dir/index.txt\n"
          << "new_certs_dir = $dir/certs\nserial = $dir/serial\ncrlnumber = $dir/crlnumber\n"
          << "certificate = $dir/ca.pem\nprivate_key = $dir/ca.key\ndefault_md = sha256\n"
          << "default_days = 30\ndefault_crl_days = 30\npolicy = anything\nx509_extensions = user\n"
          << "crl_extensions = fullext\nunique_subject = no\n"
          << "[anything]\ncommonName = supplied\n"
          << "[user]\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n"
          << "[fullext]\nauthorityKeyIdentifier = keyid:always\n"
          << "[deltaext]\nauthorityKeyIdentifier = keyid:always\ndeltaCRL = critical,DER:02:01:01\n";
    }
    std::string script = "cd " + d + " && : > index.txt && echo 1000 > serial && echo 01 > crlnumber"
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key"
        " -subj '/CN=CRL Test CA/serialNumber=UA-777-1' -addext keyUsage=critical,keyCertSign,cRLSign -days 30"
        " -out ca.pem 2>/dev/null"
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout foreign.key"
        " -subj '/CN=Foreign Root/serialNumber=XX-9-1' -days 30 -out foreign.pem 2>/dev/null";
    for (int i = 1; i <= kUsers; ++i) {
      const std::string u = "u" + std::to_string(i);
      script += " && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + u +
                ".key -subj /CN=User" + std::to_string(i) + " -out " + u + ".csr 2>/dev/null" +
                " && openssl ca -batch -config ca.cnf -in " + u + ".csr -out " + u + ".pem -notext 2>/dev/null";
    }
    script +=
        " && openssl ca -config ca.cnf -revoke u1.pem -crl_compromise 20250101120000Z 2>/dev/null"
        " && openssl ca -config ca.cnf -revoke u2.pem -crl_hold holdInstructionReject 2>/dev/null"
        " && openssl ca -config ca.cnf -revoke u3.pem -crl_reason superseded 2>/dev/null"
        " && openssl ca -config ca.cnf -revoke u6.pem -crl_hold holdInstructionReject 2>/dev/null"
        " && openssl ca -config ca.cnf -gencrl -out crl1.pem 2>/dev/null"
        // u2 is released: its index line names removeFromCRL from now on.
        " && sed -i '/CN=User2$/s/\\t\\([0-9]*Z\\),holdInstruction,holdInstructionReject\\t/\\t\\1,removeFromCRL\\t/'"
        " index.txt"
        " && openssl ca -config ca.cnf -revoke u4.pem -crl_hold holdInstructionReject 2>/dev/null"
        " && openssl ca -config ca.cnf -gencrl -crlexts deltaext -out delta2.pem 2>/dev/null"
        " && openssl ca -config ca.cnf -revoke u5.pem -crl_reason superseded 2>/dev/null"
        " && openssl ca -config ca.cnf -gencrl -crlexts deltaext -out delta3.pem 2>/dev/null"
        " && for f in ca foreign u1 u2 u3 u4 u5 u6; do openssl x509 -in $f.pem -outform DER -out $f.der; done"
        " && for f in crl1 delta2 delta3; do openssl crl -in $f.pem -outform DER -out $f.der; done"
        " && grep -c removeFromCRL index.txt";
    p.made = vytest::ShellOutput(script) == "1\n";
    return p;
  }();
  return pki;
}

std::vector<unsigned char> pkiFile(const std::string& name) { return vytest::FileBytes(crlPki().dir + name); }

// ---- the oracle: what `openssl crl -text` lists ----

using ListedState = crllisting::Listed;
using crllisting::canonicalSerial;

// Serial -> state after reading the CRLs of the PKI folder in order.
std::map<std::string, ListedState> openSslListing(const std::vector<std::string>& crls) {
  std::vector<std::string> files;
  for (const std::string& crl : crls) files.push_back(crlPki().dir + crl);
  return crllisting::opensslListing(files);
}

std::string serialOfUser(int i) {
  const std::string out = vytest::ShellOutput("openssl x509 -noout -serial -in " +
                                              vytest::ShellQuote(crlPki().dir + "u" + std::to_string(i) + ".pem"));
  return canonicalSerial(out.substr(out.find('=') + 1, out.find('\n') - out.find('=') - 1));
}

std::string keyIdOf(const std::string& derFile) {
  const std::vector<unsigned char> der = pkiFile(derFile);
  TVyX509 cert(der.data(), static_cast<int>(der.size()));
  return cert.getKeyID().toHex(false).c_str();
}

// ---- the database ----

class CrlCacheTest : public ::testing::Test {
 protected:
  static std::atomic<time_t> now;
  static time_t fakeClock() { return now.load(); }

  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    ASSERT_TRUE(crlPki().made);
    static int counter = 0;
    file_ = vytest::ProcessTempDir() + "crl-cache-" + std::to_string(++counter) + ".sqlite";
    ASSERT_EQ(VyXDB_Open(&db_, file_.c_str(), ""), 0u);
    ASSERT_EQ(VyXDB_Open(&writer_, file_.c_str(), ""), 0u);
    for (const char* f : {"ca.der", "u1.der", "u2.der", "u3.der", "u4.der", "u5.der", "u6.der"}) put(2, f);
    root_ = std::make_unique<TVyX509>(pkiFile("ca.der").data(), static_cast<int>(pkiFile("ca.der").size()));
    now = time(nullptr);
    setCrlCacheClock(fakeClock);
  }
  void TearDown() override {
    setCrlCacheClock(nullptr);
    list_.clear();
    VyXDB_Close(db_);
    VyXDB_Close(writer_);
  }

  // A CRL's row carries its CRL number as its status.
  void put(int objectClass, const char* file, int32_t status = 0) {
    const std::vector<unsigned char> der = pkiFile(file);
    ASSERT_EQ(VyXDB_PutX509Object(writer_, objectClass, der.data(), static_cast<uint32_t>(der.size()), status), 0u)
        << file;
  }

  uint32_t statusOfUser(int i, VyXCrlStatus* st) {
    memset(st, 0, sizeof *st);
    return checkCertificate(list_, db_, root_.get(), keyIdOf("u" + std::to_string(i) + ".der").c_str(), st);
  }

  // Every user's status equals the listing of the CRLs.
  void expectListing(const std::vector<std::string>& crls) {
    const auto listed = openSslListing(crls);
    for (int i = 1; i <= kUsers; ++i) {
      SCOPED_TRACE("user " + std::to_string(i));
      VyXCrlStatus st;
      const uint32_t rc = statusOfUser(i, &st);
      auto it = listed.find(serialOfUser(i));
      if (it == listed.end() || it->second.reason == 8) {
        EXPECT_EQ(rc, 0u);
        continue;
      }
      EXPECT_EQ(rc, vyrc::kCertificateStatusInvalid);
      EXPECT_EQ(st.Reason, it->second.reason);
      EXPECT_EQ(static_cast<time_t>(st.RevocationDate), it->second.revoked);
      EXPECT_EQ(static_cast<time_t>(st.InvalidityDate), it->second.invalidity);
      EXPECT_EQ(static_cast<int>(st.HoldCount), it->second.holds);
    }
  }

  std::string file_;
  HVyXDB db_ = 0, writer_ = 0;
  std::unique_ptr<TVyX509> root_;
  TVyXLibCrlList list_;
};
std::atomic<time_t> CrlCacheTest::now{0};

TEST_F(CrlCacheTest, StatusesEqualTheOpenSslListingOfFullAndDeltaCrls) {
  VyXCrlStatus st;
  EXPECT_EQ(statusOfUser(1, &st), vyrc::kBaseCrlRequired);
  EXPECT_TRUE(list_.entries.empty());  // a failed first load leaves no entry
  put(6, "crl1.der", 1);
  expectListing({"crl1.pem"});  // a CA without delta answers normally
  EXPECT_EQ(statusOfUser(6, &st), vyrc::kCertificateStatusInvalid);
  EXPECT_EQ(st.HoldCount, 1u);

  put(6, "delta2.der", 2);
  now += vyapi::kCrlRefreshSeconds;
  expectListing({"crl1.pem", "delta2.pem"});
  EXPECT_EQ(statusOfUser(2, &st), 0u);  // held, then released by removeFromCRL
  EXPECT_EQ(statusOfUser(6, &st), vyrc::kCertificateStatusInvalid);
  EXPECT_EQ(st.HoldCount, 2u);  // listed on hold twice
  EXPECT_EQ(list_.entries.size(), 1u);
}

TEST_F(CrlCacheTest, RefreshWaitsTwentySecondsAndExpiredCrlsAreRefused) {
  put(6, "crl1.der", 1);
  put(6, "delta2.der", 2);
  VyXCrlStatus st;
  EXPECT_EQ(statusOfUser(5, &st), 0u);
  put(6, "delta3.der", 3);
  now += vyapi::kCrlRefreshSeconds - 1;
  EXPECT_EQ(statusOfUser(5, &st), 0u);  // the database is not read again yet
  now += 1;
  EXPECT_EQ(statusOfUser(5, &st), vyrc::kCertificateStatusInvalid);
  EXPECT_EQ(st.Reason, 4);
  expectListing({"crl1.pem", "delta3.pem"});

  TVyXCrl crl(6);
  const std::vector<unsigned char> der = pkiFile("delta3.der");
  ASSERT_NE(crl.d2i(der.data(), static_cast<int>(der.size())), nullptr);
  now = crl.nextUpdate_t(false) + 1;
  EXPECT_EQ(statusOfUser(1, &st), vyrc::kCrlOutdated);
}

TEST_F(CrlCacheTest, IssuersFoundThroughRecordsAndRefusedIssuers) {
  put(6, "crl1.der", 1);
  const std::string u1 = keyIdOf("u1.der"), u5 = keyIdOf("u5.der");
  struct RecordCase {
    const char* keyId;
    const char* issuer;
    uint32_t flags;
  };
  // X names u5's record as its issuer record and carries u1's serial; Y and
  // Z name each other; W's issuer has no CRL.
  TVyXObjectRec rec;
  TVyXObjectRec u1Rec;
  VyXRec_Clear(&u1Rec);
  ASSERT_EQ(VyXDB_GetX509ObjDescriptor(db_, 2, u1.c_str(), &u1Rec), 0u);
  const RecordCase records[] = {{"0A01", u5.c_str(), 8}, {"0B01", "0B02", 8}, {"0B02", "0B01", 8}, {"0C01", "ABCDEF", 0}};
  for (const RecordCase& r : records) {
    VyXRec_Clear(&rec);
    rec.ObjectClass = 2;
    VyXRec_setSubjectKeyID(&rec, r.keyId);
    VyXRec_setIssuerKeyID(&rec, r.issuer);
    VyXRec_setSerialNumber(&rec, u1Rec.SerialNumber);
    VyXRec_setFlags(&rec, r.flags);
    ASSERT_EQ(putRecordIntoBase(writer_, &rec), 0u);
  }
  struct QueryCase {
    const char* keyId;
    uint32_t rc;
  };
  const QueryCase queries[] = {
      {"0A01", vyrc::kCertificateStatusInvalid}, {"0B01", vyrc::kUnknownCertifier},
      {"0C01", vyrc::kBaseCrlRequired},     {"0D01", vyrc::kUnknownCertifier}};
  for (const QueryCase& q : queries) {
    SCOPED_TRACE(q.keyId);
    VyXCrlStatus st{};
    EXPECT_EQ(checkCertificate(list_, db_, root_.get(), q.keyId, &st), q.rc);
    if (q.rc == vyrc::kCertificateStatusInvalid) {
      EXPECT_EQ(st.Reason, 1);
    }
  }

  // The record form, with a serial text in another case and with leading zeros.
  VyXRec_Clear(&rec);
  VyXRec_setIssuerKeyID(&rec, keyIdOf("ca.der").c_str());
  std::string serial = "00" + serialOfUser(3);
  for (char& c : serial) c = static_cast<char>(tolower(c));
  VyXRec_setSerialNumber(&rec, serial.c_str());
  VyXCrlStatus st{};
  EXPECT_EQ(checkRecord(list_, db_, root_.get(), rec, &st), vyrc::kCertificateStatusInvalid);
  EXPECT_EQ(st.Reason, 4);

  // The CA certificate must chain to the asking context's root.
  const std::vector<unsigned char> foreignDer = pkiFile("foreign.der");
  TVyX509 foreign(foreignDer.data(), static_cast<int>(foreignDer.size()));
  EXPECT_GE(checkCertificate(list_, db_, &foreign, u1.c_str(), &st), vyrc::kErrorBase);
  EXPECT_EQ(checkCertificate(list_, db_, nullptr, u1.c_str(), &st), vyrc::kIssuerNotFound);
  EXPECT_EQ(checkCertificate(list_, db_, root_.get(), u1.c_str(), &st), vyrc::kCertificateStatusInvalid);
}

TEST_F(CrlCacheTest, CrlWithBadSignatureLeavesNoEntry) {
  std::vector<unsigned char> der = pkiFile("crl1.der");
  der[der.size() - 3] ^= 0x01;  // inside the signature value
  ASSERT_EQ(VyXDB_PutX509Object(writer_, 6, der.data(), static_cast<uint32_t>(der.size()), 0), 0u);
  VyXCrlStatus st;
  const uint32_t rc = statusOfUser(1, &st);
  EXPECT_GE(rc, vyrc::kErrorBase);
  EXPECT_NE(rc, vyrc::kBaseCrlRequired);
  EXPECT_TRUE(list_.entries.empty());
}

// A refreshed CRL whose signature fails (u1's serial changed after
// signing) answers the failure and never replaces the last good one: once
// the good CRL is back under its number, the statuses are its own.
TEST_F(CrlCacheTest, RefreshedCrlFailingItsCheckKeepsTheLastGoodOne) {
  put(6, "crl1.der", 1);
  VyXCrlStatus st;
  ASSERT_EQ(statusOfUser(1, &st), vyrc::kCertificateStatusInvalid);
  std::vector<unsigned char> der = pkiFile("crl1.der");
  const unsigned char u1Serial[] = {0x02, 0x02, 0x10, 0x00};  // the first serial the CA gave
  auto at = std::search(der.begin(), der.end(), std::begin(u1Serial), std::end(u1Serial));
  ASSERT_NE(at, der.end());
  at[3] = 0x07;  // a serial the CA never gave
  ASSERT_EQ(VyXDB_PutX509Object(writer_, 6, der.data(), static_cast<uint32_t>(der.size()), 2), 0u);
  now += vyapi::kCrlRefreshSeconds;
  const uint32_t failed = statusOfUser(1, &st);
  EXPECT_GE(failed, vyrc::kErrorBase);
  EXPECT_NE(failed, vyrc::kCertificateStatusInvalid);
  ASSERT_EQ(list_.entries.size(), 1u);
  EXPECT_EQ(list_.entries[0]->crlNumber(), 1);

  put(6, "crl1.der", 1);
  now += vyapi::kCrlRefreshSeconds;
  expectListing({"crl1.pem"});
}

// A CA certificate that does not chain to the asking root is not cached, so
// the CA chains of the administrator functions never hand it out.
TEST_F(CrlCacheTest, CaRefusedByTheRootCheckIsNeitherCachedNorHandedOut) {
  crlCacheList().clear();  // the process-wide cache, as earlier tests may have left it
  put(6, "crl1.der", 1);
  const std::vector<unsigned char> foreignDer = pkiFile("foreign.der");
  TVyX509 foreign(foreignDer.data(), static_cast<int>(foreignDer.size()));
  VyXCrlStatus st;
  const std::string u1 = keyIdOf("u1.der");
  EXPECT_GE(checkCertificate(crlCacheList(), db_, &foreign, u1.c_str(), &st), vyrc::kErrorBase);
  EXPECT_TRUE(crlCacheList().entries.empty());
  for (int flags : {4, 8}) {
    TCXCertsChain chain;
    EXPECT_EQ(initCAsChain(&chain, flags, nullptr, &foreign), 0) << flags;
  }
  // The CA's own root admits it.
  EXPECT_EQ(checkCertificate(crlCacheList(), db_, root_.get(), u1.c_str(), &st), vyrc::kCertificateStatusInvalid);
  TCXCertsChain chain;
  EXPECT_EQ(initCAsChain(&chain, 8, nullptr, root_.get()), 1);
  crlCacheList().clear();
}

TEST_F(CrlCacheTest, QueriesFromThreadsWhileCrlsChange) {
  put(6, "crl1.der", 1);
  put(6, "delta2.der", 2);
  const auto before = openSslListing({"crl1.pem", "delta2.pem"});
  const auto after = openSslListing({"crl1.pem", "delta3.pem"});
  std::vector<std::string> keyIds;
  for (int i = 1; i <= kUsers; ++i) keyIds.push_back(keyIdOf("u" + std::to_string(i) + ".der"));
  auto expected = [&](const std::map<std::string, ListedState>& listed, int user) {
    auto it = listed.find(serialOfUser(user));
    return it == listed.end() || it->second.reason == 8 ? 0 : it->second.reason + 100;
  };
  std::vector<std::pair<int, int>> allowed;
  for (int i = 1; i <= kUsers; ++i) allowed.emplace_back(expected(before, i), expected(after, i));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 150; ++round) {
        const int user = (round + t) % kUsers;
        VyXCrlStatus st{};
        const uint32_t rc = checkCertificate(list_, db_, root_.get(), keyIds[user].c_str(), &st);
        const int got = rc == 0 ? 0 : rc == vyrc::kCertificateStatusInvalid ? st.Reason + 100 : -1;
        if (got != allowed[user].first && got != allowed[user].second) ++wrong;
      }
    });
  for (int step = 0; step < 6; ++step) {
    if (step % 2 == 0) {
      put(6, "delta3.der", 3);
    } else {
      put(6, "delta2.der", 2);
    }
    now += vyapi::kCrlRefreshSeconds;
    std::this_thread::yield();
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CrlCacheTest, ChainsOfCachedCAs) {
  put(6, "crl1.der", 1);
  VyXCrlStatus st;
  ASSERT_EQ(checkCertificate(crlCacheList(), db_, root_.get(), keyIdOf("u1.der").c_str(), &st),
            vyrc::kCertificateStatusInvalid);
  const std::vector<unsigned char> u1Der = pkiFile("u1.der"), foreignDer = pkiFile("foreign.der");
  TVyX509 u1(u1Der.data(), static_cast<int>(u1Der.size()));
  TVyX509 foreign(foreignDer.data(), static_cast<int>(foreignDer.size()));
  struct Case {
    int flags;
    TVyX509* cert;
    TVyX509* root;
    int size;
  };
  // The CA's subject serial number UA-777-1 begins with the prefix UA-777
  // of u1's issuer, not with foreign's XX-9. The CA was admitted under its
  // own root only: a caller of another root, or of none, gets no cached CA,
  // neither listed nor as the issuer of its certificate.
  TVyX509* own = root_.get();
  const Case cases[] = {{1, &u1, own, 2},        {2, &u1, own, 1},          {2, &foreign, own, 0},
                        {4, nullptr, own, 1},    {8, nullptr, own, 1},      {0, nullptr, own, 0},
                        {8, nullptr, &foreign, 0}, {8, nullptr, nullptr, 0}, {4, nullptr, &foreign, 0},
                        {1, &u1, &foreign, 1},   {2, &u1, &foreign, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << (c.root == own ? " own root" : c.root ? " other root" : " no root"));
    TCXCertsChain chain;
    EXPECT_EQ(initCAsChain(&chain, c.flags, c.cert, c.root), c.size);
  }
  // A chain loaded through a context: its container holds nothing, the
  // database holds the CA.
  auto* csp = new TVyX509Csp();
  csp->setDbHandle(db_);
  TCXCertsChain chain;
  EXPECT_LT(loadChain(csp, &chain, &u1), vyrc::kErrorBase);
  EXPECT_EQ(chain.getCount(), 2);
  delete csp;
  crlCacheList().clear();
}

TEST(CrlStatusFunctions, HandleDatabaseAndRecordChecks) {
  VyXCrlStatus st;
  TVyXObjectRec rec;
  VyXRec_Clear(&rec);
  uint8_t result[12];
  EXPECT_EQ(VyX_CheckCertCRLStatus(0, "AA", result), vyrc::kInvalidHandle);
  EXPECT_EQ(VyX_CheckCertCRLStatusEx(0x1234567, "AA", &st), vyrc::kInvalidHandle);
  EXPECT_EQ(VyX_CheckRecCRLStatus(0, &rec, &st), vyrc::kInvalidHandle);
  rec.RecordSize = VYX_OBJECT_REC_SIZE - 1;
  EXPECT_EQ(VyX_CheckRecCRLStatus(0, &rec, &st), vyrc::kIncompatibleParameters);  // before the handle

  auto* csp = new TVyX509Csp();
  const HVyXCnt ctx = csp->initHandle();
  EXPECT_EQ(VyX_CheckCertCRLStatusEx(ctx, "AA", &st), vyrc::kNotInitialised);
  const std::string file = vytest::ProcessTempDir() + "crl-status-functions.sqlite";
  HVyXDB db = 0;
  ASSERT_EQ(VyXDB_Open(&db, file.c_str(), ""), 0u);
  csp->setDbHandle(db);
  VyXRec_Clear(&rec);
  EXPECT_EQ(VyX_CheckCertCRLStatus(ctx, "AA", nullptr), vyrc::kUnknownCertifier);
  EXPECT_EQ(VyX_CheckRecCRLStatus(ctx, &rec, nullptr), vyrc::kUnknownCertifier);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_VyX_CheckRecCRLStatus"), nullptr);
  VyXDB_Close(db);
  delete csp;
}

}  // namespace
