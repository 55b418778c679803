// Shared pieces of the update tests: a settings and data folder of each test
// of its own, the signers of update registries (the fixed test signer that
// this test program builds in, a certificate it issued, and strangers), all
// as DSTU 4145 containers made by the openssl command line through the
// national engine, and the GOST 34.311 hashes of files by Bouncy Castle.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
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
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace updtest {

inline constexpr const char* kApplication = "UpdTest";
inline constexpr time_t kNow = 1760000000;
inline time_t fixedClock() { return kNow; }

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
// "foreign" another self-signed one that nothing names.
class Signers {
 public:
  Signers() : pki_(pkitest::kDstuKind) {
    const std::string fixed = std::string(VY_SOURCE_DIR) + "/tests/ctxviewer/config/update_signer/test_update_signer";
    pki_.ok("openssl x509 -inform DER -in " + fixed + ".der -out " + pki_.pem("builtin"));
    pki_.ok("cp " + fixed + ".key " + pki_.key("builtin"));
    pki_.issue("ext", "builtin", "/CN=Delegated Update Signer/O=Velmar Tests", pkitest::kLeafExts);
    pki_.root("stranger", "/CN=Delegated Update Signer/O=Velmar Tests");
    pki_.root("foreign", "/CN=Foreign Update Signer/O=Velmar Tests");
    for (const char* name : {"builtin", "ext", "stranger", "foreign"})
      pki_.ok("openssl pkcs12 -export -in " + pki_.pem(name) + " -inkey " + pki_.key(name) +
              " -passout pass:pw -out " + pki_.path(std::string(name) + ".p12"));
  }

  std::string der(const std::string& name) const { return pki_.der(name); }

  // Signs the XML text with the named signer into out; the signer's result.
  unsigned sign(const std::string& name, const std::string& xml, const std::string& out) {
    const std::string in = out + ".plain.xml";
    writeText(in, xml);
    TVyXMLSigner signer;
    const unsigned opened = signer.openCsp(pki_.path(name + ".p12").c_str(), "pw");
    if (opened != 0) return opened;
    return signer.signXMLFile(in.c_str(), out.c_str());
  }

 private:
  pkitest::TestPki pki_;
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
    setupApplicationMacros(kApplication);
    ASSERT_EQ(makeDirectory(appData().c_str(), 0755), 0);
  }
  void TearDown() override { setUpdationClock(nullptr); }

  static std::string appData() { return getCFGMacroValue("APPLDATA").c_str(); }
  static std::string updates() { return getCFGMacroValue("UPDATES").c_str(); }
  std::string path(const std::string& name) const { return base_ + "/" + name; }

  std::string base_;
};

}  // namespace updtest
