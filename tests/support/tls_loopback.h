// A loopback TLS server for tests (`openssl s_server -www` as a child on a
// free port of 127.0.0.1) and a libcurl HTTPS request to it.
#pragma once

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace vytest {

inline int FreeLoopbackPort() {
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

inline bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

// The s_server child, stopped when the object goes.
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

  // Bounded wait for the listener (at most 10 s).
  static bool WaitForListener(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (Accepts(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// A certificate for 127.0.0.1 made by `openssl req -x509` with the given
// -newkey (and -pkeyopt) arguments, and its key; false when the command failed.
inline bool MakeLoopbackCertificate(const std::string& newKey, const std::string& cert, const std::string& key) {
  const std::string make = "openssl req -x509 -newkey " + newKey + " -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null";
  return std::system(make.c_str()) == 0;
}

// A server started on a free port and listening, or a failed assertion.
#define VY_START_LOOPBACK_SERVER(server, port, cert, key)                                         \
  const int port = vytest::FreeLoopbackPort();                                                    \
  ASSERT_NE(port, 0);                                                                             \
  vytest::LoopbackServer server(cert, key, port);                                                 \
  ASSERT_TRUE(server.started());                                                                  \
  ASSERT_TRUE(vytest::LoopbackServer::WaitForListener(port)) << "s_server did not listen on " << port

struct HttpsAnswer {
  CURLcode result = CURLE_FAILED_INIT;
  long status = 0;
  std::string body;
};

// GET https://127.0.0.1:port/ with peer and host verification against cert;
// curves, when given, is the client's list of key-exchange groups.
inline HttpsAnswer CurlGet(int port, const std::string& cert, const char* curves = nullptr) {
  HttpsAnswer answer;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    curl_global_cleanup();
    return answer;
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  auto collect = +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  };
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (curves != nullptr) curl_easy_setopt(curl, CURLOPT_SSL_EC_CURVES, curves);
  answer.result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return answer;
}

}  // namespace vytest
