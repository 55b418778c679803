// The engine loaded and initialised once per test process, as OpenSSL's
// dynamic engine loads it, and what the EVP and command-line tests share:
// byte strings, vector files, seeded random messages and a shell runner.
#pragma once

#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/engine_loading.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_seed.h"
#include "tests/support/vector_file.h"
#include "tests/support/process_temp_dir.h"

namespace enginetest {

using Bytes = std::vector<uint8_t>;

// The engine's controls: a 64-byte packed GOST 28147 S-box (digest and
// cipher contexts) and the full IV of the long-IV ciphers.
inline constexpr int kSetSbox = 0x1001;
inline constexpr int kSetFullIv = 0x1002;

inline ENGINE* Engine() {
  static ENGINE* engine = [] {
    ENGINE* e = LoadDynamic(EnginePath(), "velmar_engine");
    if (e != nullptr && ENGINE_init(e) != 1) {
      ENGINE_free(e);
      e = nullptr;
    }
    return e;
  }();
  return engine;
}

// The engine's record for an OpenSSL short name; null when it serves none.
inline const EVP_MD* EngineDigest(const char* name) {
  const int nid = OBJ_sn2nid(name);
  return Engine() != nullptr && nid != NID_undef ? ENGINE_get_digest(Engine(), nid) : nullptr;
}
inline const EVP_CIPHER* EngineCipher(const char* name) {
  const int nid = OBJ_sn2nid(name);
  return Engine() != nullptr && nid != NID_undef ? ENGINE_get_cipher(Engine(), nid) : nullptr;
}

// A vector file of the standards folder, read once.
inline const vytest::VectorFile& VectorFileNamed(const std::string& name) {
  static std::map<std::string, vytest::VectorFile> files;
  auto it = files.find(name);
  if (it == files.end()) it = files.emplace(name, vytest::VectorFile(name)).first;
  return it->second;
}

// The packed (64-byte) form of an S-box set of gost28147-sboxes.txt.
inline Bytes PackedSbox(const std::string& set) {
  return vytest::Hex(VectorFileNamed("gost28147-sboxes.txt")[set].at("packed"));
}

inline Bytes RandomBytes(size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(vytest::NextRandom());
  return out;
}

inline Bytes AsciiBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Output and exit status of a shell command; the engine folder is OPENSSL_ENGINES.
struct CommandResult {
  int status = -1;
  std::string output;
};

inline CommandResult RunCommand(const std::string& command) {
  const std::string full = "OPENSSL_ENGINES=" + std::string(VY_TEST_BIN_DIR) + " " + command + " 2>&1";
  CommandResult result;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) result.output.append(chunk, n);
  result.status = pclose(pipe);
  return result;
}

inline std::string TempPath(const std::string& name) { return vytest::ProcessTempDir() + "velmar_glue_" + name; }

inline void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace enginetest
