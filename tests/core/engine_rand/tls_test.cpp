// libcurl's HTTPS, whose TLS draws its randomness through the engine, against
// a loopback `openssl s_server` with a certificate made for the test.
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/velmar_engine/ossl_binding.h"
#include "tests/support/oracle.h"
#include "tests/support/tls_loopback.h"
#include "tests/support/process_temp_dir.h"

namespace {

std::atomic<int> g_tlsDraws{0};
int (*g_bytes)(unsigned char*, int) = nullptr;
// Takes the place of the engine's bytes function: it counts the call and passes it on to g_bytes,
// which must be set first.
int CountTlsDraw(unsigned char* buffer, int count) {
  ++g_tlsDraws;
  return g_bytes(buffer, count);
}

TEST(EngineTls, CurlHttpsWithTheEngineLoaded) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ENGINE* e = getVelmarEngine();
  ASSERT_NE(e, nullptr);
  auto* method = const_cast<RAND_METHOD*>(ENGINE_get_RAND(e));
  // The count means something only if this record is the one OpenSSL draws from.
  ASSERT_EQ(RAND_get_rand_method(), method);

  const std::string dir = vytest::ProcessTempDir();
  const std::string cert = dir + "tls_cert.pem", key = dir + "tls_key.pem";
  ASSERT_TRUE(vytest::MakeLoopbackCertificate("ec -pkeyopt ec_paramgen_curve:P-256", cert, key));
  VY_START_LOOPBACK_SERVER(server, port, cert, key);

  // Saved before it is replaced, since the counting function calls it. The count starts only after
  // the certificate is made, so that work is not included.
  g_bytes = method->bytes;
  method->bytes = CountTlsDraw;
  g_tlsDraws = 0;
  const vytest::HttpsAnswer answer = vytest::CurlGet(port, cert);
  // Put back before the assertions, because a failing ASSERT ends the test at once and would leave
  // the counting function in the engine's record.
  method->bytes = g_bytes;

  ASSERT_EQ(answer.result, CURLE_OK) << curl_easy_strerror(answer.result);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("Cipher"), std::string::npos) << answer.body.substr(0, 300);
  EXPECT_GT(g_tlsDraws.load(), 0) << "the handshake's randomness came from the engine";
}

}  // namespace
