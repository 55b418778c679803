// libcurl's HTTPS, whose TLS draws its randomness through the engine, against
// a loopback `openssl s_server` with a certificate made for the test.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/engine.h>
#include <openssl/rand.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/velmar_engine/ossl_binding.h"
#include "tests/support/oracle.h"

extern char** environ;

namespace {

std::atomic<int> g_tlsDraws{0};
int (*g_bytes)(unsigned char*, int) = nullptr;
int CountTlsDraw(unsigned char* buffer, int count) {
  ++g_tlsDraws;
  return g_bytes(buffer, count);
}

int FreeLoopbackPort() {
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

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The s_server child, stopped when the test ends.
class LoopbackServer {
 public:
  LoopbackServer(const std::string& cert, const std::string& key, int port) {
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    const char* argv[] = {"openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
                          "-cert", cert.c_str(), "-key", key.c_str(), nullptr};
    if (posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  ~LoopbackServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST(EngineTls, CurlHttpsWithTheEngineLoaded) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  ENGINE* e = getVelmarEngine();
  ASSERT_NE(e, nullptr);
  auto* method = const_cast<RAND_METHOD*>(ENGINE_get_RAND(e));
  ASSERT_EQ(RAND_get_rand_method(), method);

  const std::string dir = ::testing::TempDir();
  const std::string cert = dir + "tls_cert.pem", key = dir + "tls_key.pem";
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                           key + " -out " + cert + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  LoopbackServer server(cert, key, port);
  ASSERT_TRUE(server.started());
  // Bounded wait for the listener (at most 10 s).
  bool ready = false;
  for (int attempt = 0; attempt < 200 && !ready; ++attempt) {
    ready = Accepts(port);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(ready) << "s_server did not listen on " << port;

  g_bytes = method->bytes;
  method->bytes = CountTlsDraw;
  g_tlsDraws = 0;
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  std::string body;
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  method->bytes = g_bytes;

  ASSERT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("Cipher"), std::string::npos) << body.substr(0, 300);
  EXPECT_GT(g_tlsDraws.load(), 0) << "the handshake's randomness came from the engine";
}

}  // namespace
