// TLS with a P-256 certificate and ECDHE on P-256: libcurl in this process,
// whose default EC key method is the engine's, against a loopback
// `openssl s_server` without the engine. The client's key share, the shared
// secret and the check of the server's signature run in the engine's library.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/ec/ec_engine_fixture.h"
#include "tests/support/process_temp_dir.h"
#include "tests/support/tls_loopback.h"

namespace enginetest {
namespace {

TEST(EcEngineTls, CurlHttpsWithAP256CertificateAndEcdhe) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  const std::string dir = vytest::ProcessTempDir();
  const std::string cert = dir + "ec_tls_cert.pem", key = dir + "ec_tls_key.pem";
  ASSERT_TRUE(vytest::MakeLoopbackCertificate("ec -pkeyopt ec_paramgen_curve:P-256", cert, key));
  VY_START_LOOPBACK_SERVER(server, port, cert, key);

  EcCountsDelta counting;
  const vytest::HttpsAnswer answer = vytest::CurlGet(port, cert, "P-256");
  const velmar::VelmarEcCounts d = counting.Delta();
  ASSERT_EQ(answer.result, CURLE_OK) << curl_easy_strerror(answer.result);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("Cipher"), std::string::npos) << answer.body.substr(0, 300);
  EXPECT_GE(d.keygen, 1u) << "the client's P-256 key share";
  EXPECT_GE(d.derive, 1u) << "the ECDHE secret";
  EXPECT_GE(d.verify, 1u) << "the server's ECDSA signature";
  EXPECT_EQ(d.ownKeygen + d.ownDerive + d.ownVerify, 0u);
}

}  // namespace
}  // namespace enginetest
