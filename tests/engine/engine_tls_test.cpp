// libcurl's HTTPS to a loopback `openssl s_server` works while the engine's
// SHA digests serve the process: the handshake hashes run through the
// engine's records (the engine's count of started digests moves) and the
// peer is verified.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/engine.h>

#include <string>

#include "tests/engine/engine_evp.h"
#include "tests/support/tls_loopback.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {

using enginetest::Engine;

// How many digest contexts the engine's records have started so far.
int DigestStarts() {
  const int command = ENGINE_ctrl(Engine(), ENGINE_CTRL_GET_CMD_FROM_NAME, 0, (void*)"DIGEST_STARTS", nullptr);
  return command > 0 ? ENGINE_ctrl(Engine(), command, 0, nullptr, nullptr) : -1;
}

TEST(EngineTls, LibcurlHttpsWithTheEngineShaDigests) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ASSERT_NE(Engine(), nullptr);
  ASSERT_EQ(ENGINE_set_default_digests(Engine()), 1);
  const std::string cert = vytest::ProcessTempDir() + "glue_tls_cert.pem", key = vytest::ProcessTempDir() + "glue_tls_key.pem";
  ASSERT_TRUE(vytest::MakeLoopbackCertificate("ec -pkeyopt ec_paramgen_curve:P-256", cert, key));
  VY_START_LOOPBACK_SERVER(server, port, cert, key);

  const int before = DigestStarts();
  ASSERT_GE(before, 0);
  const vytest::HttpsAnswer reply = vytest::CurlGet(port, cert);
  ASSERT_EQ(reply.result, CURLE_OK) << curl_easy_strerror(reply.result);
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("s_server"), std::string::npos) << reply.body.substr(0, 300);
  EXPECT_GT(DigestStarts(), before) << "the handshake did not hash through the engine";
}

}  // namespace
