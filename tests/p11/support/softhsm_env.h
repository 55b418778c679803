#pragma once
// SoftHSM2 for one test process: its own SOFTHSM2_CONF and token folder in
// the process's scratch folder, tokens made by softhsm2-util before the
// module is loaded (made once per build tree and copied into each process's
// folder), and a token-kind descriptor (under the APPLDATA macro's
// folder) naming SoftHSM2, the forwarding module and its HSM form. Loading
// happens once per process (modules stay loaded), so tests that need a
// token of their own make it in SoftHSM's free slot.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/cfg_macros.h"
#include "p11/cryptoki/p11_descriptor.h"
#include "p11/cryptoki/p11_lib.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace vytest {

inline constexpr const char* kSoPin = "12345678";
inline constexpr const char* kUserPin = "1111";
// Tokens made by softhsm2-util before the module loads.
inline constexpr const char* kUtilLabels[] = {"vy-util-a", "vy-util-b"};
inline constexpr const char* kHsmUri = "tcp://127.0.0.1:1234";
// Media types of the descriptor's kinds.
inline constexpr uint32_t kSoftHsmKind = 5;
inline constexpr uint32_t kForwardKind = 10;  // a kind that reports "fewer than 3 attempts"
inline constexpr uint32_t kHsmKind = 18;

// Runs a shell command; its standard output, and its exit status in *status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// Single-quoted for the shell.
inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One token as pkcs11-tool -L shows it.
struct ToolToken {
  std::string label, manufacturer, model, serial;
  bool initialized = false;
};

inline std::string FieldAfterColon(const std::string& line) {
  const size_t colon = line.find(':');
  std::string v = colon == std::string::npos ? "" : line.substr(colon + 1);
  const size_t b = v.find_first_not_of(' ');
  v = b == std::string::npos ? "" : v.substr(b);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\n')) v.pop_back();
  return v;
}

inline std::vector<ToolToken> Pkcs11ToolTokens(const char* module) {
  std::istringstream in(RunCommand(std::string("pkcs11-tool --module ") + module + " -L 2>/dev/null"));
  std::vector<ToolToken> tokens;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Slot ", 0) == 0) tokens.emplace_back();
    if (tokens.empty()) continue;
    const std::string key = line.substr(0, line.find(':'));
    if (key.find("token label") != std::string::npos) tokens.back().label = FieldAfterColon(line);
    if (key.find("token manufacturer") != std::string::npos) tokens.back().manufacturer = FieldAfterColon(line);
    if (key.find("token model") != std::string::npos) tokens.back().model = FieldAfterColon(line);
    if (key.find("serial num") != std::string::npos) tokens.back().serial = FieldAfterColon(line);
    if (key.find("token flags") != std::string::npos)
      tokens.back().initialized = line.find("token initialized") != std::string::npos;
  }
  return tokens;
}

struct SoftHsmSetup {
  bool ready = false;
  std::string folder;  // ends with '/'
  int descriptorResult = -1;
};

inline std::string DescriptorText() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p11Depot>\n <supportTokens>\n") +
         "  <SHM id=\"5\" caption=\"SoftHSM\" devChars=\"#\" flags=\"10\" initPassw=\"" + kUserPin +
         "\" dll=\"" VY_SOFTHSM_MODULE "\"/>\n"
         "  <FWD id=\"10\" caption=\"Forwarded\" devChars=\"@\" compatType=\"110\" eku_sn=\"serverAuth\" dll=\"" VY_P11_FORWARD
         "\"/>\n"
         "  <HSM id=\"18\" caption=\"HSM\" devChars=\"$\" dll=\"" VY_P11_FORWARD_HSM "\"/>\n"
         "  <NOC id=\"21\" devChars=\"#\"/>\n"
         "  <ZER id=\"0\" caption=\"Zero\"/>\n"
         "  <low id=\"22\" caption=\"Lower\"/>\n"
         " </supportTokens>\n</p11Depot>\n";
}

// The tokens softhsm2-util makes before the module loads, made once per
// build tree (in a folder of their own, renamed into place when complete)
// and copied into the process's token folder. False when softhsm2-util fails.
inline bool CopyPreparedTokens(const std::string& tokens) {
  namespace fs = std::filesystem;
  const fs::path prepared = VY_TEST_BIN_DIR "/softhsm-prepared-tokens";
  std::error_code ec;
  if (!fs::exists(prepared / "complete", ec)) {
    const fs::path making = prepared.string() + "." + std::to_string(getpid());
    fs::remove_all(making, ec);
    fs::create_directories(making / "tokens", ec);
    const std::string conf = (making / "softhsm2.conf").string();
    WriteText(conf, "directories.tokendir = " + (making / "tokens").string() +
                        "\nobjectstore.backend = file\nlog.level = ERROR\n");
    for (const char* label : kUtilLabels) {
      int status = 0;
      RunCommand("SOFTHSM2_CONF=" + conf + " softhsm2-util --init-token --free --label " + label + " --so-pin " +
                     kSoPin + " --pin " + kUserPin + " >/dev/null 2>&1",
                 &status);
      if (status != 0) {
        fs::remove_all(making, ec);
        return false;
      }
    }
    WriteText((making / "complete").string(), "");
    // Another process may have finished first: its folder stays, ours goes.
    fs::rename(making, prepared, ec);
    if (ec) fs::remove_all(making, ec);
  }
  fs::copy(prepared / "tokens", tokens, fs::copy_options::recursive, ec);
  return !ec;
}

// Made once per process; check `ready` (false when SoftHSM2 is missing).
inline const SoftHsmSetup& SoftHsm() {
  static const SoftHsmSetup setup = [] {
    SoftHsmSetup s;
    if (!OracleAvailable(Oracle::kSoftHsm)) return s;
    s.folder = ProcessTempDir() + "softhsm/";
    const std::string tokens = s.folder + "tokens";
    mkdir(s.folder.c_str(), 0700);
    mkdir(tokens.c_str(), 0700);
    WriteText(s.folder + "softhsm2.conf",
              "directories.tokendir = " + tokens + "\nobjectstore.backend = file\nlog.level = ERROR\n");
    setenv("SOFTHSM2_CONF", (s.folder + "softhsm2.conf").c_str(), 1);
    if (!CopyPreparedTokens(tokens)) return s;
    WriteText(s.folder + "p11Depot.xcfg", DescriptorText());
    chmod((s.folder + "p11Depot.xcfg").c_str(), 0644);
    registerCFGMacro("APPLDATA", s.folder.substr(0, s.folder.size() - 1).c_str());
    registerCFGMacro("HSM_URI", kHsmUri);
    s.descriptorResult = P11InitializeByDefList();
    s.ready = s.descriptorResult == 1;
    return s;
  }();
  return setup;
}

}  // namespace vytest

// Skips (or, with required oracles, fails) the test when SoftHSM2 or pkcs11-tool is missing.
#define VY_NEED_SOFTHSM()                                                   \
  do {                                                                      \
    VY_NEED_ORACLE(::vytest::Oracle::kSoftHsm);                             \
    VY_NEED_ORACLE(::vytest::Oracle::kPkcs11Tool);                          \
    ASSERT_TRUE(::vytest::SoftHsm().ready) << "SoftHSM2 set-up failed";     \
  } while (0)
