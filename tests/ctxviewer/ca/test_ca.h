// The loopback test CA (test_ca.py) as a child process of the test, with
// its certificates made at test time by the openssl command line: a root
// (RSA 2048, SHA-256) that issues the HTTPS certificates and the clients'
// certificates, and HTTPS listeners with a trusted certificate, one of
// another root, an expired one and one for another host. The fixture talks
// to the CA's control routes to script answers and to read what it received.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json/json_parser.h"
#include "core/support/openssl_pki.h"
#include "ctxviewer/net/http_transport.h"
#include "rtl/log.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/tls_loopback.h"

extern char** environ;

namespace catest {

// Extension lines of the HTTPS server certificates.
inline const std::string kServerExts =
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
    "extendedKeyUsage=serverAuth\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";

// The TLS listeners the CA opens, by name.
inline constexpr const char* kTrusted = "trusted";
inline constexpr const char* kOtherRoot = "other_root";
inline constexpr const char* kExpired = "expired";
inline constexpr const char* kOtherHost = "other_host";

struct TestCaOptions {
  bool tlsVariants = false;  // also the listeners of another root, an expired and another host's certificate
  std::string proxyUser;     // a proxy asking for these Digest credentials, when given
  std::string proxyPassword;
  bool nationalEngine = false;  // the CA's openssl commands load the national engine (DSTU 4145 requests)
};

class TestCa {
 public:
  explicit TestCa(const TestCaOptions& options = TestCaOptions()) {
    // The root is RSA; the other keys are P-256, which are quick to make.
    // The certificates are made once per build tree (TestPki::made).
    const std::string loopback = kServerExts + "subjectAltName=IP:127.0.0.1\n";
    pki_.made(options.tlsVariants ? "test-ca-tls" : "test-ca", [&] {
      pki_.root("root", "/CN=Loopback Test Root/O=Velmar Tests");
      pki_.newKey("ec_key", "ec");
      pki_.issue("https", "root", "/CN=127.0.0.1", loopback, "", "", "ec_key");
      if (options.tlsVariants) {
        pki_.newKey("ec_root", "ec");
        pki_.root("stranger", "/CN=Stranger Root", pkitest::kCaExts, "ec_root");
        pki_.issue("https_other", "stranger", "/CN=127.0.0.1", loopback, "", "", "ec_key");
        pki_.issue("https_expired", "root", "/CN=127.0.0.1", loopback, pkitest::caDate(-20), pkitest::caDate(-10),
                   "ec_key");
        pki_.issue("https_host", "root", "/CN=elsewhere.example",
                   kServerExts + "subjectAltName=DNS:elsewhere.example\n", "", "", "ec_key");
      }
    });
    std::vector<std::pair<const char*, const char*>> listeners = {{kTrusted, "https"}};
    if (options.tlsVariants)
      listeners.insert(listeners.end(),
                       {{kOtherRoot, "https_other"}, {kExpired, "https_expired"}, {kOtherHost, "https_host"}});
    pki_.ok("mkdir -p " + pki_.path("files") + " " + pki_.path("work"));
    const std::string portFile = pki_.path("ports.json");
    std::vector<std::string> args = {"python3", std::string(VY_SOURCE_DIR) + "/tests/ctxviewer/ca/test_ca.py",
                                     "--work", pki_.path("work"), "--root", pki_.path("root"),
                                     "--files", pki_.path("files"), "--port-file", portFile};
    for (const auto& [name, stem] : listeners)
      args.push_back("--tls=" + std::string(name) + "=" + pki_.pem(stem) + ":" + pki_.key(stem));
    if (!options.proxyUser.empty()) {
      args.push_back("--proxy-user=" + options.proxyUser);
      args.push_back("--proxy-password=" + options.proxyPassword);
    }
    if (options.nationalEngine) {
      setenv("OPENSSL_ENGINES", VY_TEST_BIN_DIR, 1);  // inherited by the CA and its openssl commands
      args.push_back("--engine=velmar_engine");
    }
    spawn(args);
    ports_ = waitForPorts(portFile);
  }

  ~TestCa() {
    if (stdinPipe_ >= 0) close(stdinPipe_);  // the CA ends when its input closes
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool running() const { return root_ != nullptr && root_->count() > 0; }
  pkitest::TestPki& pki() { return pki_; }
  std::string rootPem() { return pki_.pem("root"); }
  std::string filesDir() { return pki_.path("files"); }

  int port(const char* tls = nullptr) const {
    const std::string path = tls ? std::string("tls/") + tls : "http";
    return root_ ? root_->getIntValue(path.c_str(), 0) : 0;
  }
  int proxyPort() const { return root_ ? root_->getIntValue("proxy", 0) : 0; }
  std::string url(const std::string& path, const char* tls = nullptr) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port(tls)) + path;
  }

  // Scripted answers (a JSON list, see test_ca.py) and settings.
  bool script(const std::string& json) { return control("/_control/script", json); }
  bool config(const std::string& json) { return control("/_control/config", json); }

  // Every request the CA received, as a parsed JSON list (owned by the caller).
  std::unique_ptr<TCJSParser> records() {
    std::string body;
    THttpRequest request;
    request.url = url("/_control/records");
    TCHttpTransport().perform(request, THttpOptions(), [&](const char* data, size_t size) {
      body.append(data, size);
      return true;
    });
    auto parser = std::make_unique<TCJSParser>();
    recordsText_ = body;
    parser->parse(recordsText_.c_str(), static_cast<unsigned>(recordsText_.size()));
    return parser;
  }

  // The requests received so far whose path starts with the prefix (valid until the next call).
  std::vector<const TCJSNode*> recordsOf(const std::string& prefix) {
    lastRecords_ = records();
    std::vector<const TCJSNode*> out;
    const TCJSNode& all = lastRecords_->root();
    for (int i = 0; i < all.count(); ++i)
      if (all.at(i)->getStringValue("path", "").rfind(prefix, 0) == 0) out.push_back(all.at(i));
    return out;
  }

 private:
  bool control(const char* path, const std::string& json) {
    THttpRequest request;
    request.method = "POST";
    request.url = url(path);
    request.contentType = "application/json";
    request.body = json;
    return TCHttpTransport().perform(request, THttpOptions(), [](const char*, size_t) { return true; }).status == 200;
  }

  void spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    stdinPipe_ = fds[1];
    fcntl(stdinPipe_, F_SETFD, FD_CLOEXEC);
  }

  // The CA writes its ports once every listener is open. A loaded machine
  // may take long to start it: the wait ends when the CA has ended, or after
  // two minutes.
  std::unique_ptr<TCJSParser> waitForPorts(const std::string& file) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (vytest::ReadFileText(file, portsText_)) {
        auto parser = std::make_unique<TCJSParser>();
        if (parser->parse(portsText_.c_str(), static_cast<unsigned>(portsText_.size())) >= 0) {
          root_ = &parser->root();
          return parser;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }

  pkitest::TestPki pki_;
  pid_t pid_ = -1;
  int stdinPipe_ = -1;
  std::string portsText_;
  std::string recordsText_;
  std::unique_ptr<TCJSParser> lastRecords_;
  std::unique_ptr<TCJSParser> ports_;
  TCJSNode* root_ = nullptr;
};

// Collects the log lines (code and text) written while it lives.
class LogCapture {
 public:
  LogCapture() { previous_ = csSetVY_HLogOutFunc(&LogCapture::hook); instance() = this; }
  ~LogCapture() {
    csSetVY_HLogOutFunc(previous_);
    instance() = nullptr;
  }
  struct Line {
    uint32_t code;
    std::string text;
  };
  const std::vector<Line>& lines() const { return lines_; }
  bool has(uint32_t code, const std::string& text) const {
    for (const Line& line : lines_)
      if (line.code == code && line.text == text) return true;
    return false;
  }
  std::string all() const {
    std::string out;
    for (const Line& line : lines_) out += std::to_string(line.code) + ": " + line.text + "\n";
    return out;
  }

 private:
  static LogCapture*& instance() {
    static LogCapture* current = nullptr;
    return current;
  }
  static int hook(uint32_t code, const char* text) {
    if (instance() != nullptr) instance()->lines_.push_back({code, text ? text : ""});
    return 0;
  }
  TVY_HLogOutFunc previous_ = nullptr;
  std::vector<Line> lines_;
};

}  // namespace catest

// The openssl command and python3 run the test CA.
#define CATEST_NEED_CA()                          \
  do {                                            \
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  \
    VY_NEED_ORACLE(vytest::Oracle::kPython3);     \
  } while (0)
