// Shared pieces of the update tests: a settings and data folder of each test
// of its own, the signers of update registries (the fixed test signer that
// this test program builds in, a certificate it issued, and strangers), all
// as DSTU 4145 containers made by the openssl command line through the
// national engine once per build tree, and the GOST 34.311 hashes of files
// by Bouncy Castle.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/cfg_macros.h"
#include "core/support/openssl_pki.h"
#include "core/xmlsign/xml_signer.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"
#include "rtl/files.h"
#include "rtl/settings.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace updtest {

inline constexpr const char* kApplication = "UpdTest";
inline constexpr time_t kNow = 1760000000;
inline time_t fixedClock() { return kNow; }

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// GOST 34.311 (default S-box) of each text by Bouncy Castle, as hexadecimal text.
inline std::vector<std::string> bcHashes(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (const std::string& t : texts)
    lines.push_back("gost3411-dke enc 256 - - " + vytest::BcField(std::vector<uint8_t>(t.begin(), t.end())));
  return vytest::RunBouncyCastleLines(lines);
}

// The signers of registries: "builtin" is the fixed test signer this program
// trusts, "ext" a certificate it issued, "stranger" a self-signed one and
// "foreign" another self-signed one that nothing names. Their certificates
// (<name>.der) and containers (<name>.p12, password "pw") are made once per
// build tree and period (below), since four DSTU 4145 keys, certificates and
// containers cost the openssl command line several seconds.
class Signers {
 public:
  Signers() : dir_(madeSignersFolder()) {}

  std::string der(const std::string& name) const { return dir_ + "/" + name + ".der"; }

  // Signs the XML text with the named signer into out; the signer's result.
  unsigned sign(const std::string& name, const std::string& xml, const std::string& out) {
    const std::string in = out + ".plain.xml";
    writeText(in, xml);
    TVyXMLSigner signer;
    const unsigned opened = signer.openCsp((dir_ + "/" + name + ".p12").c_str(), "pw");
    if (opened != 0) return opened;
    return signer.signXMLFile(in.c_str(), out.c_str());
  }

 private:
  static constexpr const char* kNames[] = {"builtin", "ext", "stranger", "foreign"};

  // The folder of the build tree holding the signers; made when missing. Its
  // name carries the fixed signer's files (a changed signer makes a new
  // set) and a ten-day period: the made certificates are valid for thirty
  // days, so a set in use has at least twenty left. A set is made under a
  // name of this process and then renamed: a process beside this one either
  // finds the whole set or makes its own.
  static std::string madeSignersFolder() {
    const std::string fixed = std::string(VY_SOURCE_DIR) + "/tests/ctxviewer/config/update_signer/test_update_signer";
    const std::string stamp = vytest::FileText(fixed + ".der") + vytest::FileText(fixed + ".key");
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : stamp) hash = (hash ^ c) * 1099511628211ull;
    std::ostringstream name;
    name << VY_TEST_BIN_DIR "/update-signers/" << std::hex << hash << "-" << std::dec << time(nullptr) / (10 * 86400);
    const std::string folder = name.str();
    if (fileExists((folder + "/complete").c_str())) return folder;

    const std::string made = folder + "." + std::to_string(getpid());
    std::filesystem::create_directories(made);
    bool whole = true;
    {
      pkitest::TestPki pki(pkitest::kDstuKind);
      whole = pki.ok("openssl x509 -inform DER -in " + fixed + ".der -out " + pki.pem("builtin")) &&
              pki.ok("cp " + fixed + ".key " + pki.key("builtin"));
      pki.issue("ext", "builtin", "/CN=Delegated Update Signer/O=Velmar Tests", pkitest::kLeafExts);
      pki.root("stranger", "/CN=Delegated Update Signer/O=Velmar Tests");
      pki.root("foreign", "/CN=Foreign Update Signer/O=Velmar Tests");
      for (const char* signer : kNames) {
        const std::string n = signer;
        whole = whole &&
                pki.ok("openssl pkcs12 -export -in " + pki.pem(n) + " -inkey " + pki.key(n) +
                       " -passout pass:pw -out " + made + "/" + n + ".p12") &&
                pki.ok("openssl x509 -in " + pki.pem(n) + " -outform DER -out " + made + "/" + n + ".der");
      }
    }
    // A failed step leaves no set behind: the tests fail now, and the next
    // process tries again.
    if (!whole) return made;
    writeText(made + "/complete", "");
    std::error_code ec;
    std::filesystem::rename(made, folder, ec);
    // Another process's set won the race: it is just as good.
    if (ec) std::filesystem::remove_all(made, ec);
    return folder;
  }

  std::string dir_;
};

// Each test has its own settings and data folders.
class UpdateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
      if (c == '/') c = '_';
    base_ = vytest::ProcessTempDir() + name;
    setenv("XDG_CONFIG_HOME", (base_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base_ + "/data").c_str(), 1);
    ASSERT_EQ(makeDirectory(TCSettings::settingsDir().c_str(), 0700), 0);
    setUpdationClock(fixedClock);
    setNoStartUpdate(false);
    // The macros are process-wide: forget the name an earlier test set up, so
    // that they follow this test's folders.
    registerCFGMacro("APPL", nullptr);
    setupApplicationMacros(kApplication);
    ASSERT_EQ(makeDirectory(appData().c_str(), 0755), 0);
    // The downloads' time limit is a process-wide setting that other tests
    // set (the CA settings' default is one second): a generous one here, so
    // that a loaded machine's slow answer is no time-out.
    previousHttpTimeout_ = getGlobalIntValue("HTTP_TIMEOUT");
    registerGlobalIntValue("HTTP_TIMEOUT", kGenerousHttpSeconds);
  }
  void TearDown() override {
    registerGlobalIntValue("HTTP_TIMEOUT", previousHttpTimeout_);
    setUpdationClock(nullptr);
  }

  static std::string appData() { return getCFGMacroValue("APPLDATA").c_str(); }
  static std::string updates() { return getCFGMacroValue("UPDATES").c_str(); }
  std::string path(const std::string& name) const { return base_ + "/" + name; }

  static constexpr uint32_t kGenerousHttpSeconds = 60;
  std::string base_;
  uint32_t previousHttpTimeout_ = 0;
};

}  // namespace updtest
