// The HTTP client's proxy: the program's own setting first; without one the
// system's, which on Linux is http_proxy, https_proxy and no_proxy. Small
// servers on 127.0.0.1 record the request line each connection brings.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctxviewer/net/http_transport.h"

namespace {
namespace proxytest {

// A server on a free port of 127.0.0.1 that keeps the first line of every
// request it gets and answers it: 200 "ok" to a plain request, 403 to a
// CONNECT (no tunnel is ever opened).
class RecordingServer {
 public:
  RecordingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RecordingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  // Every wait is bounded: the loop looks at the stop flag ten times a
  // second, and a client that sends no whole header within ten seconds is
  // dropped.
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable{client, POLLIN, 0};
        if (poll(&readable, 1, 10000) <= 0) break;
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      const std::string line = request.substr(0, request.find("\r\n"));
      {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
      }
      const std::string answer = line.rfind("CONNECT ", 0) == 0
                                     ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                     : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      (void)send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                           "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};

// Sets the proxy variables of one case for its life, none of the others.
class ProxyEnvironment {
 public:
  ProxyEnvironment(const std::vector<std::pair<const char*, std::string>>& values) {
    clear();
    for (const auto& [name, value] : values) setenv(name, value.c_str(), 1);
  }
  ~ProxyEnvironment() { clear(); }

 private:
  static void clear() {
    for (const char* name : kProxyVariables) unsetenv(name);
  }
};

}  // namespace proxytest
}  // namespace

TEST(HttpProxy, TheProgramsProxyFirstThenTheEnvironments) {
  proxytest::RecordingServer environment, program, direct;
  ASSERT_NE(environment.port(), 0);
  ASSERT_NE(program.port(), 0);
  ASSERT_NE(direct.port(), 0);
  const std::string envProxy = "http://" + environment.address();
  // A name that no resolver knows: only a proxy can take a request for it.
  const std::string elsewhere = "http://vy-proxy-test.invalid/probe";
  const std::string local = "http://" + direct.address() + "/probe";
  enum Reaches { kEnvironment, kProgram, kDirect };
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    bool programProxy;
    std::string url;
    Reaches reaches;
    std::string line;
    bool answered;
  } cases[] = {
      {"http_proxy", {{"http_proxy", envProxy}}, false, elsewhere, kEnvironment,
       "GET http://vy-proxy-test.invalid/probe HTTP/1.1", true},
      {"the program's proxy over http_proxy", {{"http_proxy", envProxy}}, true, elsewhere, kProgram,
       "GET http://vy-proxy-test.invalid/probe HTTP/1.1", true},
      {"no_proxy names the host", {{"http_proxy", envProxy}, {"no_proxy", "127.0.0.1"}}, false, local, kDirect,
       "GET /probe HTTP/1.1", true},
      {"https_proxy tunnels HTTPS", {{"https_proxy", envProxy}}, false, "https://vy-proxy-test.invalid/probe",
       kEnvironment, "CONNECT vy-proxy-test.invalid:443 HTTP/1.1", false},
      {"no proxy anywhere", {}, false, local, kDirect, "GET /probe HTTP/1.1", true},
  };
  size_t seen[3] = {};
  proxytest::RecordingServer* servers[3] = {&environment, &program, &direct};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    proxytest::ProxyEnvironment variables(c.variables);
    THttpOptions options;
    options.connectTimeout = 60;
    if (c.programProxy) options.proxy = program.address();
    THttpRequest request;
    request.url = c.url;
    std::string body;
    const THttpOutcome outcome = TCHttpTransport().perform(request, options, [&body](const char* data, size_t size) {
      body.append(data, size);
      return true;
    });
    EXPECT_EQ(outcome.ok(), c.answered) << outcome.errorText;
    if (c.answered) {
      EXPECT_EQ(outcome.status, 200);
      EXPECT_EQ(body, "ok");
    }
    for (int i = 0; i < 3; ++i) {
      const std::vector<std::string> lines = servers[i]->lines();
      const size_t expected = seen[i] + (i == c.reaches ? 1 : 0);
      ASSERT_EQ(lines.size(), expected) << "server " << i;
      if (i == c.reaches) EXPECT_EQ(lines.back(), c.line);
      seen[i] = lines.size();
    }
  }
}
