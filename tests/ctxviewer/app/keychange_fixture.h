// Shared pieces of the key-change tests: a test PKI whose end entity carries
// the certificate-profile extension of a profile the tests register, the
// profile's crypto template in a data folder of its own, containers copied
// per test, and a catcher of the program's message forms.
#pragma once

#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "core/common/cfg_macros.h"
#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_descriptor.h"
#include "core/profiles/profile_list.h"
#include "core/support/template_algs.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/password.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"

namespace keychangetest {

constexpr int kProfileId = 7;
constexpr const char* kOwner = "Іван Петренко";

// The DER of the certificate-profile extension's value naming profile `id`,
// as hex for an openssl extension line.
inline std::string profileExtLine(int id) {
  const std::string oid = "1.3.6.1.4.1.32473.2.1.12." + std::to_string(id);
  ASN1_OBJECT* obj = OBJ_txt2obj(oid.c_str(), 1);
  unsigned char* der = nullptr;
  const int len = i2d_ASN1_OBJECT(obj, &der);
  ASN1_OBJECT_free(obj);
  const uint8_t tagAndLength[] = {0x30, static_cast<uint8_t>(len)};
  const std::string hex = vytest::ToHex(tagAndLength, sizeof tagAndLength) + (len > 0 ? vytest::ToHex(der, static_cast<size_t>(len)) : "");
  OPENSSL_free(der);
  return std::string(OBJ_nid2sn(vyNid(VyObj::ExtCertProfile))) == "velmarProfileID"
             ? "1.3.6.1.4.1.32473.9.3.16=DER:" + hex + "\n"
             : std::string();
}

// The process-wide set-up: national objects, the password policy, the test
// profile and its crypto template under a data folder of its own (see
// DataFolderInUse).
class Environment {
 public:
  static Environment& get() {
    static Environment env;
    return env;
  }
  const std::string& dataFolder() const { return dataFolder_; }
  TCXProfileDescriptor* profile() const { return profile_; }

 private:
  Environment() {
    vyBindNationalObjects();
    setPassMinMax(8, 32);
    installMessageView();
    profile_ = new TCXProfileDescriptor("pf_keychange", "Тестовий", "", kProfileId, "CN,O?~");
    profile_->setNewProfileObject("1.3.6.1.4.1.32473.2.1.12." + std::to_string(kProfileId));
    registerXProfile(profile_);
    dataFolder_ = guitest::tempRoot() + "/keychange-appdata";
    std::filesystem::create_directories(dataFolder_ + "/nctx");
    TVyXP12Template t;
    X509_ALGOR* algs[] = {tmpltest::ecAlg(NID_X9_62_prime256v1), tmpltest::ecAlg(NID_X9_62_prime256v1)};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(t.addParameters(algs[i], i, nullptr), 0u);
      X509_ALGOR_free(algs[i]);
    }
    EXPECT_NE(t.addProfile(kProfileId, "Тестовий", "0", "1"), nullptr);
    EXPECT_EQ(saveP12Template((dataFolder_ + "/nctx/vyx509Template2.pft").c_str(), &t), 0u);
  }
  std::string dataFolder_;
  TCXProfileDescriptor* profile_ = nullptr;
};

// For its life (a test's), "APPLDATA" names the environment's data folder;
// then it names what it named before. Other tests of the binary set the macro
// to folders of their own (the SoftHSM2 set-up to its descriptor's).
class DataFolderInUse {
 public:
  DataFolderInUse() : previous_(getCFGMacroValue("APPLDATA")) {
    registerCFGMacro("APPLDATA", Environment::get().dataFolder().c_str());
  }
  ~DataFolderInUse() {
    if (previous_.isEmpty())
      unregisterCFGMacro("APPLDATA");
    else
      registerCFGMacro("APPLDATA", previous_.c_str());
  }
  DataFolderInUse(const DataFolderInUse&) = delete;
  DataFolderInUse& operator=(const DataFolderInUse&) = delete;

 private:
  TCString previous_;
};

// A CA and the end entity whose keys are changed (EC P-256, made once per
// build tree and day), and the end entity's container (password "pw").
class Pki {
 public:
  static Pki& get() {
    static Pki pki;
    return pki;
  }
  pkitest::TestPki& pki() { return pki_; }
  const std::string& container() const { return container_; }
  // A copy of the container for one test.
  std::string copy(const std::string& name) {
    const std::string out = pki_.path(name + ".p12");
    std::filesystem::copy_file(container_, out, std::filesystem::copy_options::overwrite_existing);
    return out;
  }

 private:
  Pki() : pki_("ec") {
    Environment::get();
    pki_.made("keychange", [this] {
      pki_.root("ca", "/CN=Key Change Test CA");
      pki_.issue("user", "ca", std::string("/CN=") + kOwner + "/O=Velmar Test",
                 std::string(pkitest::kLeafEnciphermentExts) + profileExtLine(kProfileId));
    });
    container_ = csptest::exportP12(pki_, "user", {"ca"});
  }
  pkitest::TestPki pki_;
  std::string container_;
};

// Types the text into the widget one character at a time, as a keyboard
// does (QTest's key clicks know no letters beyond ASCII).
inline void typeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// Closes every message form that opens while it lives with the given result
// and keeps their texts.
class MessageCatcher {
 public:
  explicit MessageCatcher(int result = mrOk) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, result] {
      QWidget* w = QApplication::activeModalWidget();
      if (auto* m = qobject_cast<TMessageViewForm*>(w)) {
        texts.push_back(m->textLabel()->text().toStdString());
        m->done(result);
      }
    });
    timer_.start();
  }
  std::string joined() const {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
  }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

}  // namespace keychangetest
