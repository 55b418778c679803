// Shared pieces of the CA-action tests: the loopback test CA and a test PKI
// (one of each per process), the crypto template of the system, the main
// window with its container view, containers copied per test, and a catcher
// of the modal windows the actions open.
#pragma once

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "api/csp/csp_fixture.h"
#include "api/csp/x509_csp.h"
#include "core/common/cfg_macros.h"
#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/p12template/p12_template.h"
#include "core/support/template_algs.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TVyXCViewerConfigForm.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/files.h"
#include "rtl/settings.h"
#include "../ca/test_ca.h"
#include "tests/ctxviewer/app/user_profile_descriptor.h"

namespace caactions {

using Frame = TViewPrivatesFrameEx;
using Client = TVyXCspJCMPClient;

// Closes every modal window that opens while it lives (a message form with
// its first button's result, a log view with "Нет"/"Ok") and records its
// class and text; the file dialog it leaves to the caller's handlers.
class ModalSpy {
 public:
  struct Seen {
    std::string cls;
    std::string text;
    std::string caption;
  };
  // messagesOnly: log views are left to the caller's handlers.
  explicit ModalSpy(int messageAnswer = mrOk, bool messagesOnly = false)
      : answer_(messageAnswer), messagesOnly_(messagesOnly) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  const std::vector<Seen>& seen() const { return seen_; }
  int count(const char* cls) const {
    int n = 0;
    for (const Seen& s : seen_) n += s.cls == cls;
    return n;
  }
  std::string all() const {
    std::string out;
    for (const Seen& s : seen_) out += s.cls + ": " + s.caption + " | " + s.text + "\n";
    return out;
  }

 private:
  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) return;
    if (auto* m = qobject_cast<TMessageViewForm*>(w)) {
      seen_.push_back({"TMessageViewForm", m->textLabel()->text().toStdString(), m->windowTitle().toStdString()});
      m->done(answer_);
    } else if (auto* v = qobject_cast<TLogGrabViewForm*>(w); v != nullptr && !messagesOnly_) {
      seen_.push_back({"TLogGrabViewForm", v->text().toStdString(), v->windowTitle().toStdString()});
      v->done(2);
    }
  }
  QTimer timer_;
  int answer_;
  bool messagesOnly_;
  std::vector<Seen> seen_;
};

// Chooses `path` in the next file dialog; the name the dialog proposed goes to *proposed.
inline void chooseFileAs(const std::string& path, std::string* proposed) {
  guitest::onModalOf("QFileDialog", [path, proposed](QWidget* w) {
    auto* dlg = static_cast<QFileDialog*>(w);
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    QApplication::processEvents();
    if (proposed != nullptr) *proposed = name->text().toStdString();
    name->setText(QString::fromStdString(path));
    static_cast<QDialog*>(dlg)->accept();
  });
}

// Chooses the paths in the next file dialogs, one after the other; the names they proposed go to *proposed.
inline void chooseFiles(std::vector<std::string> paths, std::vector<std::string>* proposed) {
  if (paths.empty()) return;
  guitest::onModalOf("QFileDialog", [paths, proposed](QWidget* w) {
    auto* dlg = static_cast<QFileDialog*>(w);
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    QApplication::processEvents();
    proposed->push_back(name->text().toStdString());
    name->setText(QString::fromStdString(paths.front()));
    chooseFiles(std::vector<std::string>(paths.begin() + 1, paths.end()), proposed);
    static_cast<QDialog*>(dlg)->accept();
  });
}

inline std::string descriptorText(bool checkAtOpen) {
  return viewtest::userProfileDescriptor(1, "<jcmpURL val=\"ca\"/>",
                                         std::string("<app><flags startupCheckCtx=\"") +
                                             (checkAtOpen ? "true" : "false") + "\"/></app>");
}

// The certificate's SubjectPublicKeyInfo as openssl prints it.
inline std::string publicKeyOfCert(pkitest::TestPki& pki, const std::string& pem) {
  return pki.output("openssl x509 -noout -pubkey -in " + pem);
}

class CaActions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installMessageView(); }
  static void TearDownTestSuite() {
    ca_.reset();
    pki_.reset();
  }

  void SetUp() override {
    CATEST_NEED_CA();
    vyBindNationalObjects();
    if (!ca_) {
      pki_ = std::make_unique<pkitest::TestPki>("ec");
      pki_->made("ca-actions", [] {
        pki_->root("root", "/CN=CA Actions Root/O=Velmar Tests");
        // A signing certificate that ends in 10 days (due for change), one of 30 days, and an expired one.
        pki_->issue("due", "root", "/CN=Due Owner/O=Velmar Test", pkitest::kLeafExts, pkitest::caDate(-1),
                    pkitest::caDate(10));
        pki_->issue("fresh", "root", "/CN=Fresh Owner/O=Velmar Test", pkitest::kLeafExts);
        pki_->issue("old", "root", "/CN=Old Owner/O=Velmar Test", pkitest::kLeafExts, pkitest::caDate(-20),
                    pkitest::caDate(-10));
        // A certificate that names no key kind (no key usage).
        pki_->issue("kindless", "root", "/CN=Kindless Owner/O=Velmar Test",
                    "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\n");
      });
      ca_ = std::make_unique<catest::TestCa>();
      ASSERT_TRUE(ca_->running());
      const std::string root = "\"" + pki_->path("root") + "\"";
      ASSERT_TRUE(ca_->config("{\"root\":" + root + ",\"issue_with_root\":" + root + ",\"copy_extensions\":true}"));
      // The crypto template of the system: P-256 for both key kinds.
      TVyXP12Template crypto;
      X509_ALGOR* p256 = tmpltest::ecAlg(NID_X9_62_prime256v1);
      ASSERT_EQ(crypto.addParameters(p256, 0, "ЕС P-256"), 0u);
      X509_ALGOR_free(p256);
      ASSERT_NE(crypto.addProfile(0, "Основной", "0", "0"), nullptr);
      // The profile of the certificates whose keys the tests change.
      ASSERT_NE(crypto.addProfile(7, "Тестовий", "0", "0"), nullptr);
      ASSERT_TRUE(pki_->ok("mkdir -p " + pki_->path("pft")));
      ASSERT_EQ(saveP12Template(pki_->path("pft/vyx509Template2.pft").c_str(), &crypto), 0u);
    }
    ASSERT_NE(pki_, nullptr);
    registerCFGMacro("PFT", pki_->path("pft").c_str());
    // The test CA's root reaches the client as the user names it: in the CA
    // workstation's settings, which the program reads with its own.
    ASSERT_EQ(makeDirectory(TCSettings::settingsDir().c_str(), 0700), 0);
    std::ofstream(TCSettings::settingsDir().str() + "/VyXCA.ini", std::ios::trunc)
        << "[Config]\njCMP_trustFile=" << ca_->rootPem() << "\n";
    // The program's settings exist before its first window, as main makes them.
    programViewerConfig();
    sntpSettings().off = 1;
    useDescriptor(true);
    setService(false, Client::kJsonMode);
    ASSERT_TRUE(ca_->config(R"({"restrictions":{"enabled":"true","acceptStartConfirmed":"true",)"
                            R"("acceptSelfConfirmed":"true","acceptPretermChanged":"true"}})"));
  }

  void TearDown() override {
    setService(false, Client::kJsonMode);
    window_.reset();
  }

  void useDescriptor(bool checkAtOpen) {
    const std::string path = pki_->path("descriptor.xcfg");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << descriptorText(checkAtOpen);
    ASSERT_TRUE(loadSystemDescriptor(path.c_str(), false));
  }

  // The program settings of the CA service (not saved).
  void setService(bool on, uint32_t mode) {
    TCCtxViewerConfig& s = programViewerConfig();
    if (on)
      s.flags().set(kViewerSendRequests);
    else
      s.flags().clear(kViewerSendRequests);
    s.cmpMode = mode;
    s.jCmpAddress = mode == Client::kCmpMode ? ca_->url("/cmp/", catest::kTrusted).c_str()
                                             : ca_->url("", catest::kTrusted).c_str();
    if (frame_ != nullptr) frame_->setupCAClient();
  }

  // The main window with the view; the view of the container of `name` (a copy of its own).
  Frame* openWindow() {
    window_ = std::make_unique<TVyXViewCtxForm>();
    window_->resize(1072, 598);
    window_->show();
    frame_ = dynamic_cast<Frame*>(window_->briefFrame());
    return frame_;
  }
  std::string containerOf(const std::string& name) {
    const std::string made = csptest::exportP12(*pki_, name, {"root"});
    const std::string file = pki_->path(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                        "-" + name + ".pfx");
    EXPECT_TRUE(pki_->ok("cp " + made + " " + file));
    return file;
  }
  void load(const std::string& file) {
    ASSERT_EQ(frame_->csp()->load(file.c_str(), "pw"), 0u);
    frame_->finishOpen(0);
  }
  // A next signing key with its signed request, made by the CSP itself.
  std::string makeNextSigningKey() {
    std::vector<unsigned char> out(32768);
    unsigned len = static_cast<unsigned>(out.size()), kaLen = 0;
    EXPECT_EQ(frame_->csp()->VyX_ChangeDefaultKeysEx(0x20000 | 0x8000, out.data(), &len, nullptr, &kaLen), 0u);
    frame_->refresh();
    TCPrivateEVPKey* next = frame_->csp()->container()->newSignKey();
    return next != nullptr ? std::string(next->keyID().asHex().c_str()) : std::string();
  }
  void showPage(int page) {
    QTabWidget* pages = frame_->pages();
    for (int i = 0; i < pages->count(); ++i)
      if (pages->widget(i)->property("vyViewer").toInt() == page) pages->setCurrentIndex(i);
    frame_->updateActions();
  }

  inline static std::unique_ptr<catest::TestCa> ca_;
  inline static std::unique_ptr<pkitest::TestPki> pki_;
  std::unique_ptr<TVyXViewCtxForm> window_;
  Frame* frame_ = nullptr;
};

}  // namespace caactions
