// The program from a new user's first start to issued certificates, in a
// process of its own whose home starts empty: only the shipped data reaches
// the user's folders. The start logs no warning and lists a SoftHSM2 token
// through the shipped token-kind descriptor; an RSA and a DSTU 4145
// container made by `openssl pkcs12 -export` open, their due keys are
// changed with the loopback test CA in both protocols, the certificate comes
// back and each container opens again with it. Screenshots of each step go
// to the test artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "api/csp/x509_csp.h"
#include "api/devices/device_api.h"
#include "api/devices/dev_storage.h"
#include "api/flatapi/VyX509API.h"
#include "ca_actions_fixture.h"
#include "core/common/cfg_macros.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"
#include "keychange_fixture.h"
#include "keychange_steps.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"

namespace {
namespace e2e {

using Client = ::TVyXCspJCMPClient;

// Every log line of the process while it lives, with its code.
struct LogLines {
  static std::vector<std::pair<uint32_t, std::string>>& lines() {
    static std::vector<std::pair<uint32_t, std::string>> all;
    return all;
  }
  static int keep(uint32_t code, const char* text) {
    lines().emplace_back(code, text != nullptr ? text : "");
    return 0;
  }
};

// The home of the process is a new folder of its own (gui_test_env): nothing
// of the program is there before the start.
void expectFreshHome() {
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  ASSERT_EQ(std::string(home).rfind(guitest::tempRoot(), 0), 0u) << home;
  const char* data = getenv("XDG_DATA_HOME");
  const char* config = getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(data != nullptr && config != nullptr);
  // Only what the program's static initialisers wrote before main is there:
  // the runtime's settings file, where the password policy stores its default.
  for (const std::string& folder : {std::string(data) + "/Velmar", std::string(config) + "/Velmar"}) {
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      EXPECT_TRUE(!entry.is_regular_file() || entry.path().filename() == "vyrtl.ini") << entry.path();
  }
}

// A SoftHSM2 token in a folder of the process (its SOFTHSM2_CONF), made by softhsm2-util.
bool makeSoftHsmToken(const std::string& folder) {
  std::filesystem::create_directories(folder + "/tokens");
  std::ofstream(folder + "/softhsm2.conf")
      << "directories.tokendir = " << folder << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
  setenv("SOFTHSM2_CONF", (folder + "/softhsm2.conf").c_str(), 1);
  int status = -1;
  guitest::runCommand("softhsm2-util --init-token --free --label vy-first-start --so-pin 12345678 --pin 11111111 "
                      ">/dev/null 2>&1",
                      &status);
  return status == 0;
}

// The shipped descriptor's user profile, which the CA names in the certificates it issues.
constexpr int kUserProfile = 3;

// The container's owner, whose signing certificate (of the user profile) ends in 10 days.
std::string dueContainer(pkitest::TestPki& pki) {
  pki.root("root", "/CN=First Start Root/O=Velmar Tests");
  pki.issue("owner", "root", "/CN=First Start Owner/O=Velmar Test/C=UA",
            std::string(pkitest::kLeafExts) + keychangetest::profileExtLine(kUserProfile), pkitest::caDate(-1),
            pkitest::caDate(10));
  return csptest::exportP12(pki, "owner", {"root"});
}

// The CA client as the settings dialog sets it: the address the CA prints for the protocol.
void useService(TViewPrivatesFrameEx* frame, catest::TestCa& ca, uint32_t mode) {
  TCCtxViewerConfig& s = programViewerConfig();
  s.flags().set(kViewerSendRequests);
  s.cmpMode = mode;
  s.jCmpAddress = ca.url(mode == Client::kCmpMode ? "/cmp/" : "/ca/").c_str();
  frame->setupCAClient();
}

}  // namespace e2e
}  // namespace

using Client = TVyXCspJCMPClient;

TEST(FirstStart, ShippedDataTokensAndKeyChangesInBothProtocols) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kSoftHsm);
  VY_NEED_ORACLE(vytest::Oracle::kPkcs11Tool);
  CATEST_NEED_CA();
  ASSERT_NO_FATAL_FAILURE(e2e::expectFreshHome());
  ASSERT_TRUE(e2e::makeSoftHsmToken(guitest::tempRoot() + "/first-start-softhsm"));

  // The first start: the shipped data only, no warning in the log.
  TVY_HLogOutFunc previousSink = csSetVY_HLogOutFunc(&e2e::LogLines::keep);
  setNoStartUpdate(true);
  // The program takes its name (and so its data folders) from its file name.
  setupApplicationMacros("VyX509_CTXViewer");
  TVyXViewCtxForm window;
  window.resize(1072, 598);
  {
    caactions::ModalSpy messages;
    ASSERT_TRUE(window.startWork(false)) << messages.all();
    EXPECT_TRUE(messages.seen().empty()) << messages.all();
  }
  initP11Lib();
  TCStringList tokens;
  const int listed = VyX_GetDevicesList("#:", tokens, 0);
  csSetVY_HLogOutFunc(previousSink);
  for (const auto& [code, text] : e2e::LogLines::lines())
    EXPECT_LT(code, 0x80000000u) << "a warning at the first start: " << std::hex << code << " " << text;
  const std::string dataFolder = getCFGMacroValue("APPLDATA").c_str();
  for (const char* file : {"nctx/vyx509Template2.pft", "p11Depot.xcfg"})
    EXPECT_TRUE(fileExists((dataFolder + "/" + file).c_str())) << dataFolder << "/" << file;
  EXPECT_EQ(listed, 1) << "the SoftHSM2 token through the shipped descriptor";
  if (listed > 0) {
    EXPECT_NE(std::string(tokens.textAt(0)).find("SHM_"), std::string::npos) << tokens.textAt(0);
  }
  QApplication::processEvents();
  guitest::saveScreenshot(&window, "first_start_window");

  auto* frame = dynamic_cast<TViewPrivatesFrameEx*>(window.briefFrame());
  ASSERT_NE(frame, nullptr);
  catest::TestCaOptions options;
  options.nationalEngine = true;
  catest::TestCa ca(options);
  ASSERT_TRUE(ca.running());
  ASSERT_TRUE(ca.config(R"({"copy_extensions":true,"restrictions":{"enabled":"true","acceptStartConfirmed":"true",)"
                        R"("acceptSelfConfirmed":"true","acceptPretermChanged":"true"}})"));

  const struct {
    const char* keyKind;
    uint32_t mode;
    const char* tag;
  } rows[] = {{"rsa", Client::kJsonMode, "rsa_json"},
              {"rsa", Client::kCmpMode, "rsa_cmp"},
              {pkitest::kDstuKind, Client::kJsonMode, "dstu_json"},
              {pkitest::kDstuKind, Client::kCmpMode, "dstu_cmp"}};
  std::map<std::string, std::unique_ptr<pkitest::TestPki>> pkis;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    const std::string shot = std::string("first_start_") + row.tag;
    std::unique_ptr<pkitest::TestPki>& pki = pkis[row.keyKind];
    std::string made;
    if (!pki) {
      pki = std::make_unique<pkitest::TestPki>(row.keyKind);
      pki->made(std::string("first-start-") + row.keyKind, [&] { e2e::dueContainer(*pki); });
    }
    made = csptest::exportP12(*pki, "owner", {"root"});
    const std::string file = pki->path(std::string(row.tag) + ".pfx");
    ASSERT_TRUE(pki->ok("cp " + made + " " + file));
    const std::string root = "\"" + pki->path("root") + "\"";
    // The CA signs with its root's own digest (DSTU 34.311 under a DSTU 4145 root).
    const std::string digest = row.keyKind == std::string(pkitest::kDstuKind) ? "dstu34311" : "sha256";
    ASSERT_TRUE(ca.config("{\"root\":" + root + ",\"issue_with_root\":" + root + ",\"issue_md\":\"" + digest + "\"}"));
    e2e::useService(frame, ca, row.mode);
    TVyX509Csp before;
    ASSERT_EQ(before.load(file.c_str(), "pw"), 0u);
    const std::string oldKey = before.keyIDStr().c_str();

    // Open: the prompt, the question of the due keys, "Да", the editor with a new password, the log view.
    caactions::EditorSeen editor;
    std::string logText;
    caactions::answerOpenWithKeyChange(file, &editor, &logText, shot);
    {
      caactions::ModalSpy errors(mrOk, true);
      EXPECT_EQ(frame->openContainer(), 0u) << errors.all();
      EXPECT_TRUE(errors.seen().empty()) << errors.all();
    }
    EXPECT_TRUE(editor.shown);
    if (row.mode == Client::kCmpMode) {
      EXPECT_NE(logText.find("успешно отправлен"), std::string::npos) << logText;
      // The CA has issued it: "Получить сертификат" brings it.
      caactions::keepLogView(&logText, shot + "_import");
      frame->importButton()->click();
    } else {
      EXPECT_NE(logText.find("успешно удовлетворен"), std::string::npos) << logText;
    }
    EXPECT_EQ(frame->csp()->reqCount(), 0) << logText;
    QApplication::processEvents();
    guitest::saveScreenshot(&window, shot + "_done");

    // The container opens again with the new password, its own certificate
    // the new one, issued under the root.
    TVyX509Csp after;
    ASSERT_EQ(after.load(file.c_str(), caactions::kNewPassword), 0u);
    EXPECT_NE(std::string(after.keyIDStr().c_str()), oldKey);
    TVyX509* cert = after.getSelfCrt();
    ASSERT_NE(cert, nullptr);
    const std::string pem = pki->path(shot + ".pem");
    ASSERT_TRUE(cert->write(pem.c_str(), true));
    EXPECT_NE(pki->output("openssl verify -CAfile " + pki->pem("root") + " " + pem).find(": OK"), std::string::npos);
  }
  window.close();
}
