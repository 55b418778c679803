// libcurl's HTTPS to a loopback `openssl s_server` works while the engine's
// SHA digests serve the process: the handshake hashes run through the
// engine's records (the engine's count of started digests moves) and the
// peer is verified.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/engine/engine_evp.h"
#include "tests/support/oracle.h"

extern char** environ;

namespace {

using enginetest::Engine;
using enginetest::TempPath;

// How many digest contexts the engine's records have started so far.
int DigestStarts() {
  const int command = ENGINE_ctrl(Engine(), ENGINE_CTRL_GET_CMD_FROM_NAME, 0, (void*)"DIGEST_STARTS", nullptr);
  return command > 0 ? ENGINE_ctrl(Engine(), command, 0, nullptr, nullptr) : -1;
}

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

bool Listening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

size_t Collect(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

TEST(EngineTls, LibcurlHttpsWithTheEngineShaDigests) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ASSERT_NE(Engine(), nullptr);
  ASSERT_EQ(ENGINE_set_default_digests(Engine()), 1);
  const std::string key = TempPath("tls_key.pem"), certificate = TempPath("tls_cert.pem");
  ASSERT_EQ(enginetest::RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                                   key + " -out " + certificate +
                                   " -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -days 2")
                .status,
            0);
  const int port = FreePort();
  ASSERT_NE(port, 0);
  const std::string accept = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-www", "-accept", accept,
                                   "-cert",   certificate, "-key",   key};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t server = 0;
  ASSERT_EQ(posix_spawnp(&server, "openssl", nullptr, nullptr, argv.data(), environ), 0);
  // Bounded wait for the server to listen.
  bool up = false;
  for (int i = 0; i < 100 && !(up = Listening(port)); ++i) usleep(50000);

  std::string body;
  long status = 0;
  CURLcode result = CURLE_FAILED_INIT;
  const int before = DigestStarts();
  if (up) {
    CURL* curl = curl_easy_init();
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, certificate.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(up) << "s_server did not listen on " << accept;
  EXPECT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("s_server"), std::string::npos) << body;
  EXPECT_GT(DigestStarts(), before) << "the handshake did not hash through the engine";
}

}  // namespace
