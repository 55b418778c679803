// Loading the engine in a test: through OpenSSL's dynamic engine with an
// explicit path, or through a CONF text as the core library does, and
// capturing what it writes to standard error meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <openssl/conf.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace enginetest {

inline std::string EnginePath() { return std::string(VY_TEST_BIN_DIR) + "/velmar_engine.so"; }
inline std::string CorePath() { return std::string(VY_TEST_BIN_DIR) + "/libVyX509Core.so"; }

// ENGINE_by_id("dynamic") with SO_PATH, then ID (unless null) and LOAD; the
// engine is not added to OpenSSL's engine list. Null when the load failed.
inline ENGINE* LoadDynamic(const std::string& path, const char* id) {
  ENGINE* e = ENGINE_by_id("dynamic");
  if (e == nullptr) return nullptr;
  bool ok = ENGINE_ctrl_cmd_string(e, "SO_PATH", path.c_str(), 0) == 1;
  if (ok && id != nullptr) ok = ENGINE_ctrl_cmd_string(e, "ID", id, 0) == 1;
  if (ok) ok = ENGINE_ctrl_cmd_string(e, "LOAD", nullptr, 0) == 1;
  if (!ok) {
    ENGINE_free(e);
    return nullptr;
  }
  return e;
}

// What the code between Start and Stop wrote to file descriptor 2.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    dup2(fileno(file_), 2);
  }
  std::string Stop() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::string text;
    std::rewind(file_);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) text.append(chunk, n);
    std::fclose(file_);
    return text;
  }

 private:
  int saved_ = -1;
  FILE* file_ = nullptr;
};

}  // namespace enginetest
