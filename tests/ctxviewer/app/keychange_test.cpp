// Key change of a certificate in an opened container, offline: the owner-data
// editor (driven as a user would) and the new keys with their requests. The
// openssl command line judges the results: each new request verifies, its
// signed form parses, and the container opens with the new password only,
// written once; a change whose write fails leaves it as it was.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <fstream>

#include "api/csp/x509_csp.h"
#include "core/container/keys_context.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"
#include "ctxviewer/app/TEditUserParmsForm.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "rtl/files.h"
#include "rtl/messages.h"
#include "keychange_fixture.h"
#include "tests/ctxviewer/container_writes.h"
#include "tests/support/file_contents.h"

namespace {
namespace keychange {

using vytest::WritesOf;
constexpr unsigned kCancelled = 0xC0800024;
constexpr const char* kNewPassword = "Nov1-Parol";

// The view with its key change reachable, as the CA actions' frame has it.
class Frame : public TViewPrivatesFrame {
 public:
  using TViewPrivatesFrame::changeKeysOf;
  using TViewPrivatesFrame::runKeyChange;
};

// The DER of every request stored in the container.
std::vector<std::vector<unsigned char>> storedRequests(TVyX509Csp* csp) {
  std::vector<std::vector<unsigned char>> out;
  csp->enumStorageReqs(
      [](void* user, void* der, int length, __VyX_CDSTUBigNum*) {
        auto* list = static_cast<std::vector<std::vector<unsigned char>>*>(user);
        const auto* p = static_cast<const unsigned char*>(der);
        list->emplace_back(p, p + length);
        return 0;
      },
      &out);
  return out;
}

// What a user does in the editor: optionally the new password twice, a
// screenshot, "Принять". *passwordShown: whether the password group was shown.
void acceptEditor(const char* password, bool* passwordShown, const std::string& shot) {
  guitest::onModalOf("TEditUserParmsForm", [password, passwordShown, shot](QWidget* w) {
    auto* form = static_cast<TEditUserParmsForm*>(w);
    *passwordShown = !form->passwordGroup()->isHidden();
    if (*passwordShown) {
      EXPECT_FALSE(form->acceptButton()->isEnabled());
      QTest::keyClicks(form->passwordEdit(), password);
      QTest::keyClicks(form->passwordConfirm(), password);
    }
    guitest::saveScreenshot(form, shot);
    EXPECT_TRUE(form->acceptButton()->isEnabled());
    QTest::mouseClick(form->acceptButton(), Qt::LeftButton);
    if (form->isVisible()) {
      ADD_FAILURE() << "the editor stayed open";
      form->QDialog::done(QDialog::Rejected);
    }
  });
}

// Cancels the editor (Yes to the question), noting whether the password group was shown.
void cancelEditor(bool* passwordShown, QString* question) {
  guitest::onModalOf("TEditUserParmsForm", [passwordShown, question](QWidget* w) {
    auto* form = static_cast<TEditUserParmsForm*>(w);
    *passwordShown = !form->passwordGroup()->isHidden();
    guitest::onModalOf("TMessageViewForm", [question](QWidget* m) {
      *question = static_cast<TMessageViewForm*>(m)->textLabel()->text();
      static_cast<QDialog*>(m)->done(mrYes);
    });
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
  });
}

class KeyChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    pki_ = &keychangetest::Pki::get();
    ASSERT_FALSE(HasFailure());
    file_ = pki_->copy(::testing::UnitTest::GetInstance()->current_test_info()->name());
    open("pw");
  }
  void open(const char* password) {
    ASSERT_EQ(frame_.csp()->load(file_.c_str(), password), 0u);
    frame_.finishOpen(0);
    frame_.setKeysGeneratedSinceOpen(false);
  }
  pkitest::TestPki& pki() { return pki_->pki(); }
  bool opensslOpens(const char* password) {
    int status = -1;
    guitest::runCommand("openssl pkcs12 -in " + file_ + " -passin pass:" + password + " -nokeys -out /dev/null 2>&1",
                        &status);
    return status == 0;
  }
  // Each stored request is a signed form that openssl parses, holding a
  // PKCS#10 request of the owner that verifies; their count.
  int checkRequests(const std::string& tag) {
    int n = 0;
    for (const auto& der : storedRequests(frame_.csp())) {
      const std::string stem = tag + std::to_string(n++);
      std::ofstream(pki().path(stem + ".sreq"), std::ios::binary)
          .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
      // The stored record holds the signed form in an octet string; openssl
      // finds it and takes it out.
      const std::string parsed = pki().output("openssl asn1parse -inform DER -in " + pki().path(stem + ".sreq"));
      const size_t octets = parsed.find("prim: OCTET STRING");
      if (octets == std::string::npos) {
        ADD_FAILURE() << parsed;
        continue;
      }
      const size_t lineStart = parsed.rfind('\n', octets) == std::string::npos ? 0 : parsed.rfind('\n', octets) + 1;
      const std::string offset = std::to_string(std::stol(parsed.substr(lineStart, parsed.find(':', lineStart) - lineStart)));
      EXPECT_TRUE(pki().ok("openssl asn1parse -inform DER -in " + pki().path(stem + ".sreq") + " -strparse " + offset +
                           " -noout -out " + pki().path(stem + ".p7")));
      const std::string signedForm = vytest::FileText(pki().path(stem + ".p7"));
      EXPECT_NE(pki().output("openssl asn1parse -inform DER -in " + pki().path(stem + ".p7")).find(":pkcs7-signedData"),
                std::string::npos);
      TVyXSignedReq signedReq;
      if (signedReq.d2i(reinterpret_cast<const unsigned char*>(signedForm.data()), static_cast<int>(signedForm.size())) == nullptr) {
        ADD_FAILURE() << "not a signed request: " << stem;
        continue;
      }
      EXPECT_EQ(signedReq.numOfSign(), 1);
      TVyX509Req inner(signedReq.getReq());
      EXPECT_TRUE(inner.write(pki().path(stem + ".p10").c_str(), true));
      EXPECT_TRUE(pki().ok("openssl req -verify -noout -in " + pki().path(stem + ".p10")));
      const std::string subject =
          pki().output("openssl req -noout -subject -nameopt utf8,sname -in " + pki().path(stem + ".p10"));
      EXPECT_NE(subject.find(keychangetest::kOwner), std::string::npos) << subject;
    }
    return n;
  }

  keychangetest::DataFolderInUse dataFolder_;
  keychangetest::Pki* pki_ = nullptr;
  std::string file_;
  Frame frame_;
};

TEST_F(KeyChangeTest, SigningKeyChangeMakesASignedRequestAndChangesThePassword) {
  bool passwordShown = false;
  acceptEditor(kNewPassword, &passwordShown, "keychange-sign-editor");
  TVyX509* cert = frame_.csp()->getSelfCrt();
  ASSERT_NE(cert, nullptr);
  {
    WritesOf writes(file_);
    EXPECT_EQ(frame_.runKeyChange(cert, 0x20000, "ключа ЭП", nullptr), 0u);
    EXPECT_EQ(writes.count(), 1) << "the keys, the request and the password in one write";
  }
  EXPECT_TRUE(passwordShown);
  EXPECT_TRUE(frame_.keysGeneratedSinceOpen());
  EXPECT_NE(frame_.csp()->container()->newSignKey(), nullptr);
  EXPECT_EQ(frame_.csp()->container()->newEncodeKey(), nullptr);
  EXPECT_EQ(checkRequests("sign"), 1);
  EXPECT_TRUE(opensslOpens(kNewPassword));
  EXPECT_FALSE(opensslOpens("pw"));
  // The container read again has the next key and its request.
  TVyX509Csp reread;
  ASSERT_EQ(reread.load(file_.c_str(), kNewPassword), 0u);
  EXPECT_NE(reread.container()->newSignKey(), nullptr);
  EXPECT_EQ(reread.reqCount(), 1);
}

TEST_F(KeyChangeTest, StartKeysChangeBothKindsAtOnce) {
  bool passwordShown = false;
  acceptEditor(kNewPassword, &passwordShown, "keychange-start-editor");
  TVyNDefKeysChkInfo record;
  record.flags = 0x30000;
  record.signStatus = 0x80800001;
  // One editor for both kinds: the key-agreement bit is taken out of the record.
  EXPECT_EQ(frame_.changeKeysOf(nullptr, record), 0u);
  EXPECT_EQ(record.flags, 0x20000u);
  EXPECT_TRUE(passwordShown);
  EXPECT_NE(frame_.csp()->container()->newSignKey(), nullptr);
  EXPECT_NE(frame_.csp()->container()->newEncodeKey(), nullptr);
  EXPECT_EQ(checkRequests("start"), 2);
  EXPECT_TRUE(opensslOpens(kNewPassword));
}

TEST_F(KeyChangeTest, OnlyTheFirstChangeAfterAnOpenAsksForAPassword) {
  bool shown = false;
  acceptEditor(kNewPassword, &shown, "keychange-first");
  ASSERT_EQ(frame_.runKeyChange(frame_.csp()->getSelfCrt(), 0x20000, "ключа ЭП", nullptr), 0u);
  EXPECT_TRUE(shown);
  QString question;
  cancelEditor(&shown, &question);
  EXPECT_EQ(frame_.runKeyChange(frame_.csp()->getSelfCrt(), 0x20000, "ключа ЭП", nullptr), kCancelled);
  EXPECT_FALSE(shown) << "second change after the open";
  // Opened again: the password is asked again.
  open(kNewPassword);
  cancelEditor(&shown, &question);
  EXPECT_EQ(frame_.runKeyChange(frame_.csp()->getSelfCrt(), 0x20000, "ключа ЭП", nullptr), kCancelled);
  EXPECT_TRUE(shown) << "first change after reopening";
}

// A container opened with a password longer than any the editor takes still
// gets its new password: the open one reaches the change whole.
TEST_F(KeyChangeTest, AContainerOpenedWithALongPasswordGetsItsNewOne) {
  const std::string opened = std::string(150, 'w') + "-7";
  ASSERT_LT(frame_.csp()->container()->changePassword("pw", opened.c_str(), false), 0xC0000000u);
  ASSERT_TRUE(opensslOpens(opened.c_str()));
  open(opened.c_str());
  bool shown = false;
  acceptEditor(kNewPassword, &shown, "keychange-long-password");
  EXPECT_EQ(frame_.runKeyChange(frame_.csp()->getSelfCrt(), 0x20000, "ключа ЭП", nullptr), 0u);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(opensslOpens(kNewPassword));
  EXPECT_FALSE(opensslOpens(opened.c_str()));
}

TEST_F(KeyChangeTest, CancelLeavesTheContainerAsItWas) {
  const std::string before = vytest::FileText(file_);
  ASSERT_FALSE(before.empty());
  bool shown = false;
  QString question;
  // No error is shown for a cancel.
  static int errorsShown = 0;
  errorsShown = 0;
  TVyShowMessageFunc previous = vySetShowMessageFunc([](const char*, int) { return ++errorsShown, 0; });
  cancelEditor(&shown, &question);
  EXPECT_EQ(frame_.runKeyChange(frame_.csp()->getSelfCrt(), 0x20000, "ключа ЭП", nullptr), kCancelled);
  vySetShowMessageFunc(previous);
  EXPECT_EQ(question, QString::fromUtf8("Отменить генерацию ключей?"));
  EXPECT_EQ(errorsShown, 0);
  EXPECT_FALSE(frame_.keysGeneratedSinceOpen());
  EXPECT_EQ(vytest::FileText(file_), before);
  EXPECT_EQ(frame_.csp()->container()->newSignKey(), nullptr);
  EXPECT_EQ(frame_.csp()->reqCount(), 0);
}

// The one write of a key change fails: the file is as it was (its keys, its
// password), so is the view's container, and the user is told so; the next
// change asks for a new password again.
TEST_F(KeyChangeTest, AFailedWriteOfTheChangeLeavesTheContainerAsItWas) {
  const std::string before = vytest::FileText(file_);
  const std::string oldKey = frame_.csp()->keyIDStr().c_str();
  static std::vector<std::string> shown;
  shown.clear();
  TVyShowMessageFunc previous = vySetShowMessageFunc([](const char* text, int) {
    shown.push_back(text != nullptr ? text : "");
    return 0;
  });
  bool passwordShown = false;
  acceptEditor(kNewPassword, &passwordShown, "keychange-failed-write");
  unsigned rc = 0;
  int writes = 0;
  {
    WritesOf failing(file_, true);
    rc = frame_.runKeyChange(frame_.csp()->getSelfCrt(), 0x20000, "ключа ЭП", nullptr);
    writes = failing.count();
  }
  vySetShowMessageFunc(previous);
  EXPECT_EQ(rc, 0xC0400000u | EIO);
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(passwordShown);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Контейнер не изменён: его ключи и пароль остались прежними."), std::string::npos)
      << shown[0];
  EXPECT_TRUE(vytest::FileText(file_) == before) << "the file was changed";
  EXPECT_TRUE(opensslOpens("pw"));
  EXPECT_FALSE(opensslOpens(kNewPassword));
  TCBaseUserKeysContext* ctx = frame_.csp()->container();
  EXPECT_STREQ(ctx->dp(), "pw");
  EXPECT_EQ(ctx->newSignKey(), nullptr);
  EXPECT_EQ(ctx->newKeys().getCount(), 0);
  EXPECT_EQ(frame_.csp()->reqCount(), 0);
  EXPECT_FALSE(frame_.keysGeneratedSinceOpen());
  // A later save of the view writes the old key under the old password.
  ctx->setModified(true);
  ASSERT_EQ(frame_.csp()->updateCtx(), 0u);
  TVyX509Csp reread;
  ASSERT_EQ(reread.load(file_.c_str(), "pw"), 0u);
  EXPECT_EQ(std::string(reread.keyIDStr().c_str()), oldKey);
  EXPECT_EQ(reread.reqCount(), 0);
}

// Errors before the editor: shown with the kind of keys as context.
TEST_F(KeyChangeTest, MissingCertificateOrProfileIsShownWithTheKind) {
  std::vector<std::string> shown;
  static std::vector<std::string>* sink = nullptr;
  sink = &shown;
  TVyShowMessageFunc previous = vySetShowMessageFunc([](const char* text, int) {
    sink->push_back(text != nullptr ? text : "");
    return 0;
  });
  TVyX509 withoutProfile(TCString(pki().pem("ca").c_str()));
  struct Case {
    TVyX509* cert;
    unsigned rc;
  };
  for (const Case& c : {Case{nullptr, 0xC0800019u}, Case{&withoutProfile, 0xC0800046u}}) {
    shown.clear();
    EXPECT_EQ(frame_.runKeyChange(c.cert, 0x10000, "ключа связи", nullptr), c.rc);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Смена ключа связи"), std::string::npos) << shown[0];
  }
  vySetShowMessageFunc(previous);
  EXPECT_FALSE(frame_.keysGeneratedSinceOpen());
}

// A certificate of another CA (without this system's profile extension):
// "Сменить ключи" says what is missing and what the user can do before it
// asks anything, and changes nothing.
TEST_F(KeyChangeTest, ForeignCertificateIsRefusedBeforeTheQuestion) {
  pki().issue("foreign", "ca", "/CN=Foreign Owner/O=Other CA", pkitest::kLeafEnciphermentExts);
  const std::string foreign = csptest::exportP12(pki(), "foreign", {"ca"});
  TViewPrivatesFrameEx view;
  view.resize(852, 609);
  view.show();
  ASSERT_EQ(view.finishOpen(view.csp()->load(foreign.c_str(), "pw")), 0u);
  const std::string before = vytest::FileText(foreign);
  {
    // "Нет" to a question, should one come.
    keychangetest::MessageCatcher messages(mrNo);
    view.actChgKeys();
    QApplication::processEvents();
    ASSERT_EQ(messages.texts.size(), 1u) << messages.joined();
    const std::string& told = messages.texts[0];
    EXPECT_EQ(told.find("досрочную"), std::string::npos) << "no question before the refusal: " << told;
    EXPECT_NE(told.find("\"Foreign Owner\" не содержит расширения профиля ключей этой системы"), std::string::npos)
        << told;
    EXPECT_NE(told.find("обратитесь в центр сертификации, выдавший сертификат"), std::string::npos) << told;
  }
  EXPECT_EQ(view.csp()->reqCount(), 0);
  EXPECT_EQ(view.csp()->container()->newSignKey(), nullptr);
  EXPECT_EQ(vytest::FileText(foreign), before);
}

}  // namespace keychange
}  // namespace
