// An `openssl s_server -www` on a free loopback port with an EC certificate
// made for it, and one libcurl GET against it with peer and host verified.
// For tests that check what the process's TLS runs through.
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

// POSIX leaves this declaration to the program; the server child gets this process's environment
// through it.
extern char** environ;

namespace vytest {

// The constructor makes the certificate, picks a port, starts the server and waits for it. A step
// that fails returns early and leaves listening() false, so callers check that before fetching.
// The object owns the child process, hence no copies: two would signal and reap the same pid.
class LoopbackHttpsServer {
 public:
  // `folder` ends with '/'; the certificate and key are written there.
  explicit LoopbackHttpsServer(const std::string& folder)
      : certificate_(folder + "loopback_cert.pem"), key_(folder + "loopback_key.pem") {
    // The certificate names the IP address because libcurl checks the host of the URL against it;
    // -nodes leaves the key without a passphrase, so the server starts without a prompt.
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
                             "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                             key_ + " -out " + certificate_ + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) return;
    port_ = FreePort();
    if (port_ == 0) return;
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    const char* argv[] = {"openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
                          "-cert", certificate_.c_str(), "-key", key_.c_str(), nullptr};
    // Spawned without a shell, so pid_ is the server itself and SIGTERM reaches it.
    if (posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling it.
      pid_ = -1;
      return;
    }
    // Bounded wait for the listener (at most 10 s).
    for (int attempt = 0; attempt < 200 && !listening_; ++attempt) {
      listening_ = Accepts(port_);
      if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~LoopbackHttpsServer() {
    // kill() with 0 or a negative pid addresses groups of processes, not one child.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie stays behind.
    waitpid(pid_, nullptr, 0);
  }
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  bool listening() const { return listening_; }
  int port() const { return port_; }
  const std::string& certificate() const { return certificate_; }

 private:
  // Binds to port 0, so the kernel picks an unused port, and reads the choice back with
  // getsockname. The socket is closed to let the server bind that port; 0 means failure.
  static int FreePort() {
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
  static bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A completed TCP connection is enough to show the listener is up; no TLS handshake follows.
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
  }

  std::string certificate_, key_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool listening_ = false;
};

struct HttpsReply {
  // Stays so when no curl handle could be made.
  CURLcode result = CURLE_FAILED_INIT;
  long status = 0;
  std::string body;
};

// GET https://127.0.0.1:<port>/ trusting the server's own certificate.
inline HttpsReply FetchLoopback(const LoopbackHttpsServer& server) {
  HttpsReply reply;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return reply;
  auto collect = [](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // Any other count would make libcurl abort the transfer with a write error.
    return size * count;
  };
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The certificate is self-signed, so it serves as its own trust anchor.
  curl_easy_setopt(curl, CURLOPT_CAINFO, server.certificate().c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // curl_easy_setopt is variadic and would not convert the lambda to a function pointer by itself.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, static_cast<size_t (*)(char*, size_t, size_t, void*)>(collect));
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  reply.result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace vytest
