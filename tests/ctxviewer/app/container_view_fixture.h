// Shared pieces of the view and dialog tests: a test PKI made by the openssl
// command line (a CA and an end entity whose name carries HTML markup), its
// PKCS#12 containers, and drivers of the modal dialogs the views open.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "tests/support/oracle.h"

namespace viewtest {

// The end entity's common name: markup that a view must show as text.
inline const char* kMarkupName = "<u>Bold & Co";

// Chooses `path` in the next file dialog (answering Yes to an overwrite question).
inline void chooseFile(const std::string& path, std::function<void(QFileDialog*)> inspect = {}) {
  guitest::onModalOf("QFileDialog", [path, inspect](QWidget* w) {
    auto* dlg = static_cast<QFileDialog*>(w);
    if (inspect) inspect(dlg);
    guitest::onModalIfAny("QMessageBox", [](QWidget* box) {
      auto* mb = static_cast<QMessageBox*>(box);
      QAbstractButton* answer = mb->button(QMessageBox::Yes) ? mb->button(QMessageBox::Yes) : mb->button(QMessageBox::Ok);
      if (answer) QTest::mouseClick(answer, Qt::LeftButton);
    });
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // The dialog fills its name field again when its folder has been read:
    // the events pending so far run first, then the name is typed in one edit.
    QApplication::processEvents();
    name->setText(QString::fromStdString(path));
    // A completion pop-up would take the click that follows.
    if (name->completer() != nullptr && name->completer()->popup() != nullptr) name->completer()->popup()->hide();
    // The dialog's own acceptance (its button may still wait for the folder
    // model to learn the typed name).
    static_cast<QDialog*>(dlg)->accept();
    if (dlg->isVisible()) {
      ADD_FAILURE() << "file dialog stayed open: '" << name->text().toStdString() << "'";
      dlg->reject();
    }
  });
}

// Cancels the next file dialog.
inline void cancelFileDialog() {
  guitest::onModalOf("QFileDialog", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
}

// Answers the next message form with the result; its text goes to *text.
inline void answerMessage(int result, QString* text = nullptr) {
  guitest::onModalOf("TMessageViewForm", [result, text](QWidget* m) {
    if (text != nullptr) *text = static_cast<TMessageViewForm*>(m)->textLabel()->text();
    static_cast<QDialog*>(m)->done(result);
  });
}

// Answers the next message forms one after the other with the results; their
// texts are appended to *texts.
inline void answerMessages(std::vector<int> results, std::vector<QString>* texts) {
  if (results.empty()) return;
  guitest::onModalOf("TMessageViewForm", [results, texts](QWidget* m) {
    texts->push_back(static_cast<TMessageViewForm*>(m)->textLabel()->text());
    answerMessages(std::vector<int>(results.begin() + 1, results.end()), texts);
    static_cast<QDialog*>(m)->done(results.front());
  });
}

// Accepts the next print dialog (the printer was directed to a PDF file).
inline void acceptPrintDialog() {
  guitest::onModalOf("QPrintDialog", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
}

// A CA and an end entity of one key kind, with the end entity's container.
// The openssl commands run once per build tree and day (TestPki::made); every
// test takes a copy of their files in a folder of its own.
class ViewPki {
 public:
  explicit ViewPki(const char* kind = "ec") : pki(kind) {
    pki.made("view", [this] {
      pki.root("ca", "/CN=View Test CA/serialNumber=UA-12345678");
      pki.issue("user", "ca", std::string("/CN=") + kMarkupName + "/O=Velmar Test", pkitest::kLeafEnciphermentExts);
      container_ = csptest::exportP12(pki, "user", {"ca"});
    });
    if (container_.empty()) container_ = pki.path("user.p12");
  }
  // The end entity's container with the CA certificate (password "pw").
  std::string container() const { return container_; }
  pkitest::TestPki pki;

 private:
  std::string container_;
};

// A test run once a key kind on its own test PKI and the PKCS#12 container
// made from it (password "pw"). A derived set-up goes on only when made().
class KindTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { installMessageView(); }
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(GetParam());
    pki_ = std::make_unique<ViewPki>(GetParam());
    file_ = pki_->container();
  }
  bool made() const { return pki_ != nullptr && !HasFatalFailure() && !IsSkipped(); }

  std::unique_ptr<ViewPki> pki_;
  std::string file_;
};

}  // namespace viewtest
