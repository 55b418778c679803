// One certificate read by several threads at once through the const getters
// of its key identifiers, which keep decoded copies: each thread gets the
// certificate's values, and the helgrind run of this suite (CMakeLists.txt)
// finds no data race on the copies.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/support/openssl_pki.h"
#include "core/x509/x509_cert.h"
#include "tests/support/oracle.h"

namespace {

TEST(SharedCertKeyIds, ThreadsReadingTheKeyIdentifiers) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Key Id CA");
  pki.issue("leaf", "ca", "/CN=Key Id Leaf", pkitest::kLeafExts);
  const TVyX509 ca{TCString(pki.pem("ca"))};
  const TVyX509 leaf{TCString(pki.pem("leaf"))};
  const std::string own = leaf.getKeyID().toHex(false).str();
  const std::string issuer = leaf.getIssuerKeyID().toHex(false).str();
  ASSERT_FALSE(own.empty());
  ASSERT_EQ(issuer, ca.getKeyID().toHex(false).str());
  ASSERT_NE(own, issuer);

  // A fresh copy: its caches are filled by the threads themselves.
  const TVyX509 shared(leaf);
  constexpr int kThreads = 4;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        if (shared.getKeyID().toHex(false).str() != own) ++mismatches[t];
        if (shared.getIssuerKeyID().toHex(false).str() != issuer) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(kThreads, 0), mismatches);
}

}  // namespace
