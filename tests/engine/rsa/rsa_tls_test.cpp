// TLS with an RSA certificate: libcurl in this process, whose default RSA
// method is the engine's, against a loopback `openssl s_server`. The
// server's signatures are checked through the engine's public operation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/engine/rsa/rsa_engine_fixture.h"
#include "tests/support/oracle.h"
#include "tests/support/tls_loopback.h"
#include "tests/support/process_temp_dir.h"

namespace enginetest {
namespace {

class EngineRsaTls : public EngineRsaFixture {};

TEST_F(EngineRsaTls, CurlHttpsWithAnRsaCertificate) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string dir = vytest::ProcessTempDir();
  const std::string cert = dir + "rsa_tls_cert.pem", key = dir + "rsa_tls_key.pem";
  ASSERT_TRUE(vytest::MakeLoopbackCertificate("rsa:2048", cert, key));
  VY_START_LOOPBACK_SERVER(server, port, cert, key);

  const Snapshot before = Take();
  const vytest::HttpsAnswer answer = vytest::CurlGet(port, cert);
  const Snapshot after = Take();
  ASSERT_EQ(answer.result, CURLE_OK) << curl_easy_strerror(answer.result);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("Cipher"), std::string::npos) << answer.body.substr(0, 300);
  EXPECT_GT(after.publicDecrypt, before.publicDecrypt) << "the server's signature was opened by the engine";
}

}  // namespace
}  // namespace enginetest
