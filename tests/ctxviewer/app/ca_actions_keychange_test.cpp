// The key change from the CA actions end to end against the loopback test
// CA: a container whose signing certificate ends in 10 days asks at open;
// after Yes the owner-data editor takes a new password, the new key's
// request goes to the CA (JSON service with immediate issue, or the CMP
// envelope followed by "Получить сертификат"), the certificate comes back and
// takes effect. OpenSSL then opens the container with the new password only,
// verifies the new certificate under the root and finds its public key among
// the container's private keys. A second change after the same open shows no
// password group.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ca_actions_fixture.h"
#include "keychange_steps.h"
#include "keychange_fixture.h"
#include "tests/support/file_contents.h"

namespace {
namespace cakeys {

using caactions::kNewPassword;
using caactions::EditorSeen;
using caactions::keepLogView;
using caactions::acceptEditor;

// The public keys (PEM) of every private key of a PKCS#12 file.
std::vector<std::string> privateKeysPublics(pkitest::TestPki& pki, const std::string& file, const char* password,
                                            const std::string& tag) {
  const std::string keys = pki.path(tag + "-keys.pem");
  std::vector<std::string> out;
  if (!pki.ok("openssl pkcs12 -in " + file + " -passin pass:" + password + " -nocerts -nodes -out " + keys))
    return out;
  const std::string text = vytest::FileText(keys);
  size_t at = 0;
  for (int n = 0; (at = text.find("-----BEGIN PRIVATE KEY-----", at)) != std::string::npos; ++n) {
    const size_t end = text.find("-----END PRIVATE KEY-----", at);
    const std::string one = pki.path(tag + "-key" + std::to_string(n) + ".pem");
    std::ofstream(one) << text.substr(at, end + 25 - at) << "\n";
    out.push_back(pki.output("openssl pkey -in " + one + " -pubout"));
    at = end;
  }
  return out;
}

// The JSON object a record's body carries.
QJsonObject bodyOf(const TCJSNode* record) {
  const QByteArray body = QByteArray::fromBase64(QByteArray::fromStdString(record->getStringValue("body_b64", "")));
  return QJsonDocument::fromJson(body).object();
}

}  // namespace cakeys
}  // namespace

using caactions::CaActions;
using caactions::Client;
using caactions::Frame;
using caactions::ModalSpy;

// The planned change at open, in both protocols, then a second (early)
// change of the new certificate after the same open.
TEST_F(CaActions, DueKeyChangedEndToEnd) {
  keychangetest::Environment::get();
  if (!std::filesystem::exists(pki_->pem("changing")))
    pki_->issue("changing", "root", std::string("/CN=") + keychangetest::kOwner + "/O=Velmar Test",
                std::string(pkitest::kLeafExts) + keychangetest::profileExtLine(keychangetest::kProfileId),
                pkitest::caDate(-1), pkitest::caDate(10));
  const struct {
    uint32_t mode;
    const char* tag;
  } rows[] = {{Client::kJsonMode, "json"}, {Client::kCmpMode, "cmp"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    const std::string shot = std::string("ca_actions_keychange_") + row.tag;
    Frame* frame = openWindow();
    setService(true, row.mode);
    const std::string file = containerOf("changing");
    TVyX509Csp before;
    ASSERT_EQ(before.load(file.c_str(), "pw"), 0u);
    const std::string oldKey = before.keyIDStr().c_str();
    const size_t sentBefore = ca_->recordsOf(row.mode == Client::kCmpMode ? "/cmp/" : "/ca/issue").size();

    // Open: the question, "Да", the editor with a new password, the log view.
    auto errors = std::make_unique<ModalSpy>(mrOk, true);
    cakeys::EditorSeen editor;
    std::string logText;
    caactions::answerOpenWithKeyChange(file, &editor, &logText, shot);
    EXPECT_EQ(frame->openContainer(), 0u) << errors->all();
    EXPECT_TRUE(errors->seen().empty()) << errors->all();
    EXPECT_TRUE(editor.shown);
    EXPECT_TRUE(editor.passwordShown);
    EXPECT_TRUE(frame->keysGeneratedSinceOpen());
    const auto sent = ca_->recordsOf(row.mode == Client::kCmpMode ? "/cmp/" : "/ca/issue");
    ASSERT_EQ(sent.size(), sentBefore + 1) << logText;
    if (row.mode == Client::kCmpMode) {
      EXPECT_EQ(sent.back()->getIntValue("cmp/kind", 0), 201);
      EXPECT_EQ(sent.back()->getIntValue("cmp/count_or_type", 0), 8);
      EXPECT_NE(logText.find("успешно отправлен"), std::string::npos) << logText;
      // The CA has issued it: "Получить сертификат" brings it.
      ASSERT_GT(frame->csp()->reqCount(), 0);
      cakeys::keepLogView(&logText, shot + "_import");
      frame->importButton()->click();
      EXPECT_EQ(ca_->recordsOf("/cmp/").back()->getIntValue("cmp/kind", 0), 13);
    } else {
      const QJsonObject body = cakeys::bodyOf(sent.back());
      EXPECT_EQ(body.value("x509object").toObject().value("type").toString(), "8");
      EXPECT_NE(logText.find("успешно удовлетворен"), std::string::npos) << logText;
    }
    EXPECT_EQ(frame->csp()->reqCount(), 0) << logText;
    EXPECT_TRUE(errors->seen().empty()) << errors->all();
    errors.reset();
    QApplication::processEvents();
    guitest::saveScreenshot(window_.get(), shot + "_done");

    // OpenSSL: the new password opens the container, the old one no more.
    std::string info;
    EXPECT_TRUE(csptest::opensslTakesPassword("ec", file, std::string("pass:") + cakeys::kNewPassword, &info)) << info;
    EXPECT_FALSE(csptest::opensslTakesPassword("ec", file, "pass:pw", &info)) << info;
    TVyX509Csp after;
    ASSERT_EQ(after.load(file.c_str(), cakeys::kNewPassword), 0u);
    EXPECT_NE(std::string(after.keyIDStr().c_str()), oldKey);
    TVyX509* cert = after.getSelfCrt();
    ASSERT_NE(cert, nullptr);
    const std::string pem = pki_->path(shot + ".pem");
    ASSERT_TRUE(cert->write(pem.c_str(), true));
    EXPECT_NE(pki_->output("openssl verify -CAfile " + pki_->pem("root") + " " + pem).find(": OK"), std::string::npos);
    const std::string publicKey = caactions::publicKeyOfCert(*pki_, pem);
    ASSERT_FALSE(publicKey.empty());
    const auto publics = cakeys::privateKeysPublics(*pki_, file, cakeys::kNewPassword, shot);
    EXPECT_NE(std::find(publics.begin(), publics.end(), publicKey), publics.end());

    if (row.mode != Client::kJsonMode) continue;
    // A second change after the same open: an early one, without the password group.
    showPage(1);
    ASSERT_TRUE(frame->action("actChgKeys")->isVisible());
    cakeys::EditorSeen second;
    std::string secondLog;
    cakeys::acceptEditor(&second, &secondLog, shot + "_second");
    {
      ModalSpy questions(mrYes, true);
      frame->action("actChgKeys")->trigger();
      ASSERT_EQ(questions.seen().size(), 1u) << questions.all();
      EXPECT_NE(questions.seen()[0].text.find("окончит свое действие"), std::string::npos) << questions.all();
    }
    EXPECT_TRUE(second.shown);
    EXPECT_FALSE(second.passwordShown);
    EXPECT_NE(secondLog.find("успешно удовлетворен"), std::string::npos) << secondLog;
    EXPECT_TRUE(csptest::opensslTakesPassword("ec", file, std::string("pass:") + cakeys::kNewPassword, &info)) << info;
  }
}

// With the service off the changed key's request goes into a file named after
// the container (the signed request `openssl asn1parse` reads); a cancelled
// editor changes, sends and saves nothing and shows no error.
TEST_F(CaActions, KeyChangeWithTheServiceOffAndCancelled) {
  keychangetest::Environment::get();
  if (!std::filesystem::exists(pki_->pem("changing")))
    pki_->issue("changing", "root", std::string("/CN=") + keychangetest::kOwner + "/O=Velmar Test",
                std::string(pkitest::kLeafExts) + keychangetest::profileExtLine(keychangetest::kProfileId),
                pkitest::caDate(-1), pkitest::caDate(10));
  Frame* frame = openWindow();
  const std::string file = containerOf("changing");

  // Cancelled: the editor's question answered Yes, nothing else appears.
  load(file);
  frame->setKeysGeneratedSinceOpen(false);
  bool passwordShown = false;
  guitest::onModalOf("TLogGrabViewForm", [&passwordShown](QWidget* w) {
    guitest::onModalOf("TEditUserParmsForm", [&passwordShown](QWidget* e) {
      auto* form = static_cast<TEditUserParmsForm*>(e);
      passwordShown = !form->passwordGroup()->isHidden();
      QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    });
    static_cast<TLogGrabViewForm*>(w)->yesButton()->click();
  });
  {
    ModalSpy spy(mrYes, true);
    EXPECT_EQ(frame->checkAndChangeKeys(true), 0xC0800024u);
    EXPECT_EQ(spy.seen().size(), 1u) << spy.all();  // "cancel?" only: no error
  }
  EXPECT_TRUE(passwordShown);
  EXPECT_EQ(frame->csp()->reqCount(), 0);
  EXPECT_EQ(frame->csp()->container()->newSignKey(), nullptr);

  // Accepted with the service off: the request file.
  const std::string saved = pki_->path("changed-offline.rq7");
  std::string proposed, logText;
  cakeys::EditorSeen editor;
  caactions::chooseFileAs(saved, &proposed);
  guitest::onModalOf("TLogGrabViewForm", [&](QWidget* w) {
    cakeys::acceptEditor(&editor, &logText, "ca_actions_keychange_offline");
    static_cast<TLogGrabViewForm*>(w)->yesButton()->click();
  });
  {
    ModalSpy spy(mrOk, true);
    EXPECT_EQ(frame->checkAndChangeKeys(true), 0u);
    EXPECT_TRUE(spy.seen().empty()) << spy.all();
  }
  EXPECT_TRUE(editor.passwordShown);
  EXPECT_EQ(proposed, extractFileName((file.substr(0, file.size() - 4) + ".rq7").c_str()).c_str());
  EXPECT_NE(logText.find("сохранен в файл"), std::string::npos) << logText;
  std::vector<unsigned char> object(0x4000);
  unsigned len = static_cast<unsigned>(object.size());
  ASSERT_EQ(frame->csp()->VyX_GetX509Object(object.data(), &len, VYX_CTX_OWN_SIGNED_REQUEST), 0u);
  object.resize(len);
  EXPECT_EQ(vytest::FileBytes(saved), object);
  int status = -1;
  const std::string parsed = guitest::runCommand("openssl asn1parse -inform DER -in " + saved + " 2>&1", &status);
  EXPECT_EQ(status, 0) << parsed;
  EXPECT_NE(parsed.find("pkcs7-signedData"), std::string::npos) << parsed;
}

// Start keys of both kinds change in one step: one editor, both requests sent
// and issued at once (the service accepts requests confirmed by start keys),
// both certificates take effect and verify under the root.
TEST_F(CaActions, StartKeysChangedTogether) {
  keychangetest::Environment::get();
  const std::string startUsage = "extendedKeyUsage=clientAuth,1.3.6.1.4.1.32473.9.2.9\n";
  if (!std::filesystem::exists(pki_->pem("starting")))
    pki_->issue("starting", "root", std::string("/CN=") + keychangetest::kOwner + "/O=Velmar Start",
                std::string(pkitest::kLeafExts) + startUsage + keychangetest::profileExtLine(keychangetest::kProfileId));
  Frame* frame = openWindow();
  setService(true, Client::kJsonMode);
  const std::string file = containerOf("starting");
  load(file);
  // Key-agreement keys under a start certificate of their own, issued by openssl from the container's request.
  TVyXP12Template crypto;
  ASSERT_EQ(loadP12Template(pki_->path("pft/vyx509Template2.pft").c_str(), &crypto), 0u);
  unsigned len = 0;
  ASSERT_EQ(frame->csp()->addEncodeKeys(nullptr, &len, &crypto), 0u);
  std::vector<unsigned char> p10(0x4000);
  len = static_cast<unsigned>(p10.size());
  ASSERT_EQ(frame->csp()->VyX_GetX509Object(p10.data(), &len, 7), 0u);
  std::ofstream(pki_->path("start-ka.p10"), std::ios::binary).write(reinterpret_cast<const char*>(p10.data()), len);
  std::ofstream(pki_->path("start-ka.cnf")) << "keyUsage=critical,keyAgreement\n" << startUsage
                                            << "authorityKeyIdentifier=keyid:always\n";
  ASSERT_TRUE(pki_->ok("openssl x509 -req -inform DER -in " + pki_->path("start-ka.p10") + " -CA " + pki_->pem("root") +
                       " -CAkey " + pki_->key("root") + " -set_serial 77 -days 30 -copy_extensions copy -extfile " +
                       pki_->path("start-ka.cnf") + " -outform DER -out " + pki_->der("start-ka")));
  const std::vector<unsigned char> kaCert = vytest::FileBytes(pki_->der("start-ka"));
  ASSERT_LT(frame->csp()->putStorageCertificate(kaCert.data(), static_cast<unsigned>(kaCert.size())), 0xC0000000u);
  frame->refresh();
  TCBaseUserKeysContext* ctx = frame->csp()->container();
  ASSERT_NE(ctx->activeEncodeKey(), nullptr);
  ASSERT_EQ(ctx->newEncodeKey(), nullptr);
  const std::string oldSign = ctx->activeSignKey()->keyID().asHex().c_str();
  const std::string oldAgreement = ctx->activeEncodeKey()->keyID().asHex().c_str();
  TVyNDefKeysChkInfo record;
  frame->csp()->VyX_NeedChangeDefaultKeys(14, &record);
  ASSERT_EQ(record.flags, static_cast<uint32_t>(Frame::kStartKeys));
  ASSERT_EQ(record.signStatus, 0x80800001u);

  const size_t issuedBefore = ca_->recordsOf("/ca/issue").size();
  int editors = 0;
  std::string logText;
  guitest::onModalOf("TLogGrabViewForm", [&](QWidget* w) {
    guitest::onModalOf("TEditUserParmsForm", [&](QWidget* e) {
      ++editors;
      auto* form = static_cast<TEditUserParmsForm*>(e);
      if (!form->passwordGroup()->isHidden()) {
        QTest::keyClicks(form->passwordEdit(), cakeys::kNewPassword);
        QTest::keyClicks(form->passwordConfirm(), cakeys::kNewPassword);
      }
      cakeys::keepLogView(&logText, "ca_actions_start_keys_log");
      QTest::mouseClick(form->acceptButton(), Qt::LeftButton);
    });
    static_cast<TLogGrabViewForm*>(w)->yesButton()->click();
  });
  {
    ModalSpy errors(mrOk, true);
    EXPECT_EQ(frame->checkAndChangeKeys(true), 0u);
    EXPECT_TRUE(errors.seen().empty()) << errors.all();
  }
  EXPECT_EQ(editors, 1);
  EXPECT_EQ(ca_->recordsOf("/ca/issue").size(), issuedBefore + 2) << logText;
  EXPECT_EQ(frame->csp()->reqCount(), 0) << logText;

  TVyX509Csp after;
  ASSERT_EQ(after.load(file.c_str(), cakeys::kNewPassword), 0u);
  TCBaseUserKeysContext* changed = after.container();
  ASSERT_NE(changed->activeSignKey(), nullptr);
  ASSERT_NE(changed->activeEncodeKey(), nullptr);
  EXPECT_NE(std::string(changed->activeSignKey()->keyID().asHex().c_str()), oldSign);
  EXPECT_NE(std::string(changed->activeEncodeKey()->keyID().asHex().c_str()), oldAgreement);
  int n = 0;
  for (TCPrivateEVPKey* key : {changed->activeSignKey(), changed->activeEncodeKey()}) {
    TVyX509* cert = changed->findCert(key);
    ASSERT_NE(cert, nullptr);
    const std::string pem = pki_->path("start-changed-" + std::to_string(n++) + ".pem");
    ASSERT_TRUE(cert->write(pem.c_str(), true));
    EXPECT_NE(pki_->output("openssl verify -CAfile " + pki_->pem("root") + " " + pem).find(": OK"), std::string::npos);
  }
}
