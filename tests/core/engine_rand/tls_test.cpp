// libcurl's HTTPS, whose TLS draws its randomness through the engine, against
// a loopback `openssl s_server` with a certificate made for the test.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/rand.h>

#include <atomic>

#include "core/velmar_engine/ossl_binding.h"
#include "tests/support/loopback_https.h"
#include "tests/support/oracle.h"

namespace {

std::atomic<int> g_tlsDraws{0};
int (*g_bytes)(unsigned char*, int) = nullptr;
int CountTlsDraw(unsigned char* buffer, int count) {
  ++g_tlsDraws;
  return g_bytes(buffer, count);
}

TEST(EngineTls, CurlHttpsWithTheEngineLoaded) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ENGINE* e = getVelmarEngine();
  ASSERT_NE(e, nullptr);
  auto* method = const_cast<RAND_METHOD*>(ENGINE_get_RAND(e));
  ASSERT_EQ(RAND_get_rand_method(), method);

  vytest::LoopbackHttpsServer server(::testing::TempDir());
  ASSERT_TRUE(server.listening()) << "s_server did not listen on " << server.port();

  g_bytes = method->bytes;
  method->bytes = CountTlsDraw;
  g_tlsDraws = 0;
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  const vytest::HttpsReply reply = vytest::FetchLoopback(server);
  curl_global_cleanup();
  method->bytes = g_bytes;

  ASSERT_EQ(reply.result, CURLE_OK) << curl_easy_strerror(reply.result);
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("Cipher"), std::string::npos) << reply.body.substr(0, 300);
  EXPECT_GT(g_tlsDraws.load(), 0) << "the handshake's randomness came from the engine";
}

}  // namespace
