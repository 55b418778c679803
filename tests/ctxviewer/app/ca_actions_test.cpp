// The CA actions of the main window's container view against the loopback
// test CA over HTTPS: the CA client as the settings and the settings dialog
// make it, the planned key check at open, adding key-agreement keys, request
// files with the service off (read by `openssl asn1parse`), sending the
// selected request, its status and the import of its certificate in both
// protocols (`openssl verify` and the new key's match), blocking (the CA
// records reason 6) and the sweep. One CA process serves the whole program.
#include <gtest/gtest.h>

#include <QTextBrowser>
#include <QTreeWidget>

#include "ca_actions_fixture.h"
#include "core/objects/class_table.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "tests/support/file_contents.h"

using caactions::CaActions;
using caactions::Client;
using caactions::Frame;
using caactions::ModalSpy;

// The main window's brief view carries the CA actions; its CA client follows
// the settings: made when the service is on, kept (only mode and address
// change) while it stays on, dropped when it goes off.
TEST_F(CaActions, ClientFollowsTheSettings) {
  Frame* frame = openWindow();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->hasCAClient());
  for (const char* hidden : {"actCheckStatus", "actChgKeys", "actLockCert", "actDuplicate", "actUpdateNow"})
    EXPECT_FALSE(frame->action(hidden)->isVisible()) << hidden;
  QStringList service;
  for (QAction* a : frame->serviceMenu()->actions())
    if (!a->isSeparator()) service << a->text() + (a->isVisible() ? "" : "(hidden)");
  EXPECT_EQ(service.join(";"), QString::fromUtf8("Настройки;Параметры обновления программы;Обновить сейчас(hidden);"
                                                  "Стиль... ;Язык интерфейса (hidden);О программе"));
  // A cancelled update-settings dialog leaves "Обновить сейчас" as it was.
  bool updateDialogShown = false;
  guitest::onModalOf("TCUpdateParsDlg", [&updateDialogShown](QWidget* w) {
    updateDialogShown = true;
    static_cast<QDialog*>(w)->reject();
  });
  frame->action("actEditUpdatePars")->trigger();
  EXPECT_TRUE(updateDialogShown);
  EXPECT_FALSE(frame->action("actUpdateNow")->isVisible());

  TCCtxViewerConfig& s = programViewerConfig();
  const struct {
    bool on;
    uint32_t mode;
    const char* address;
    const char* expected;  // null: no client
  } rows[] = {
      {true, Client::kJsonMode, "https://127.0.0.1:9", "https://127.0.0.1:9/ca/"},
      {true, Client::kJsonMode, "https://127.0.0.1:9/", "https://127.0.0.1:9/ca/"},
      {true, Client::kCmpMode, "https://127.0.0.1:9/cmp", "https://127.0.0.1:9/cmp/"},
      {true, Client::kJsonMode, "", ""},
      {false, Client::kJsonMode, "https://127.0.0.1:9", nullptr},
      {true, Client::kCmpMode, "https://127.0.0.1:9/cmp/", "https://127.0.0.1:9/cmp/"},
  };
  Client* first = nullptr;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    if (row.on)
      s.flags().set(kViewerSendRequests);
    else
      s.flags().clear(kViewerSendRequests);
    s.cmpMode = row.mode;
    s.jCmpAddress = row.address;
    frame->setupCAClient();
    ASSERT_EQ(frame->hasCAClient(), row.expected != nullptr);
    if (row.expected == nullptr) {
      first = nullptr;
      continue;
    }
    if (first == nullptr) first = frame->caClient();
    EXPECT_EQ(frame->caClient(), first);  // reconfigured, never re-created
    EXPECT_EQ(frame->caClient()->mode(), row.mode);
    EXPECT_EQ(std::string(frame->caClient()->baseURL().c_str()), row.expected);
    EXPECT_EQ(frame->caClient()->csp(), frame->csp());
  }
}

// "Настройки": OK stores and saves the settings, sets the digest mapping and
// sets the client up; cancel changes nothing.
TEST_F(CaActions, SettingsDialogSetsUpTheClient) {
  Frame* frame = openWindow();
  ASSERT_FALSE(frame->hasCAClient());
  const std::string address = ca_->url("", catest::kTrusted);
  guitest::onModalOf("TVyXCViewerConfigForm", [&](QWidget* w) {
    auto* form = static_cast<TVyXCViewerConfigForm*>(w);
    form->caAddressEdit()->setEditText(QString::fromStdString(address));
    form->protocolGroup()->button(0)->click();
    form->sendRequestsBox()->setChecked(true);
    form->hashGroup()->setItemIndex(1);
    guitest::saveScreenshot(form, "ca_actions_settings");
    form->okButton()->click();
  });
  EXPECT_TRUE(frame->editSettings());
  ASSERT_TRUE(frame->hasCAClient());
  EXPECT_EQ(std::string(frame->caClient()->baseURL().c_str()), address + "/ca/");
  EXPECT_EQ(getMDMapMode(), kMDMapAll);
  TCCtxViewerConfig reread;
  ASSERT_TRUE(reread.loadConfig());
  EXPECT_TRUE(reread.flags().has(kViewerSendRequests));
  EXPECT_EQ(std::string(reread.jCmpAddress.c_str()), address);

  // Cancel: the client and the mapping stay.
  Client* client = frame->caClient();
  guitest::onModalOf("TVyXCViewerConfigForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(frame->editSettings());
  EXPECT_EQ(frame->caClient(), client);

  // The service off again, the DSTU 7564 choice back.
  guitest::onModalOf("TVyXCViewerConfigForm", [](QWidget* w) {
    auto* form = static_cast<TVyXCViewerConfigForm*>(w);
    form->sendRequestsBox()->setChecked(false);
    form->hashGroup()->setItemIndex(0);
    form->okButton()->click();
  });
  EXPECT_TRUE(frame->editSettings());
  EXPECT_FALSE(frame->hasCAClient());
  EXPECT_EQ(getMDMapMode(), kMDMapKObjects);
}

// Opening a container whose signing certificate ends in 10 days asks at once
// (log view with the question); "Нет" changes nothing. With the descriptor's
// flag off nothing is asked; the planned change of a container with nothing
// due reports so.
TEST_F(CaActions, PlannedCheckAtOpen) {
  Frame* frame = openWindow();
  const std::string due = containerOf("due");
  struct Asked {
    QString caption, question, lines;
    bool twoButtons = false;
    int picture = 0;
  } asked;
  auto answerPrompt = [](const std::string& path) {
    guitest::onModalOf("TNctxLoadPaswordPrompt", [path](QWidget* w) {
      auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
      p->frame()->setPathText(QString::fromStdString(path));
      p->passwordEdit()->setText("pw");
      p->Timer1Timer();
      p->okButton()->click();
    });
  };
  answerPrompt(due);
  guitest::onModalOf("TLogGrabViewForm", [&asked](QWidget* w) {
    auto* v = static_cast<TLogGrabViewForm*>(w);
    asked.caption = v->windowTitle();
    asked.question = v->questionLabel()->isVisible() ? v->questionLabel()->text() : QString();
    asked.lines = v->text();
    asked.twoButtons = v->yesButton()->isVisible();
    asked.picture = v->shownPicture();
    guitest::saveScreenshot(v, "ca_actions_planned_question");
    v->noButton()->click();
  });
  EXPECT_EQ(frame->openContainer(), 0u);
  EXPECT_EQ(asked.caption, QString::fromUtf8("Анализ состояния сертификатов в загруженном контейнере."));
  EXPECT_EQ(asked.question, QString::fromUtf8("Выполнить смену ключей сейчас?"));
  EXPECT_TRUE(asked.lines.contains("Due Owner")) << asked.lines.toStdString();
  EXPECT_TRUE(asked.twoButtons);
  EXPECT_EQ(asked.picture, 1);
  EXPECT_EQ(frame->csp()->reqCount(), 0);
  EXPECT_FALSE(frame->keysGeneratedSinceOpen());

  {
    useDescriptor(false);
    ModalSpy spy;
    answerPrompt(due);
    EXPECT_EQ(frame->openContainer(), 0u);
    EXPECT_EQ(spy.count("TLogGrabViewForm"), 0) << spy.all();
  }
  {
    load(containerOf("fresh"));
    ModalSpy spy;
    frame->action("actCheckAndChangeKeys")->trigger();
    ASSERT_EQ(spy.seen().size(), 1u) << spy.all();
    EXPECT_EQ(spy.seen()[0].text, "В текущем контейнере нет ключей, нуждающихся в плановой смене.\n");
    EXPECT_EQ(spy.seen()[0].caption, "Смена ключей");
  }
}

// Adding key-agreement keys with the JSON service: the request goes to the
// CA, which issues at once; the certificate comes back into the container and
// the next keys take effect; a second attempt is refused.
TEST_F(CaActions, AddedKeyAgreementKeysAreSentAndIssued) {
  Frame* frame = openWindow();
  setService(true, Client::kJsonMode);
  const std::string file = containerOf("fresh");
  load(file);
  EXPECT_TRUE(frame->action("actAddEncodeKey")->isVisible());
  const size_t before = ca_->recordsOf("/ca/").size();
  {
    ModalSpy spy;
    frame->action("actAddEncodeKey")->trigger();
    ASSERT_EQ(spy.count("TLogGrabViewForm"), 1) << spy.all();
    EXPECT_NE(spy.seen()[0].text.find("успешно удовлетворен"), std::string::npos) << spy.all();
  }
  const auto records = ca_->recordsOf("/ca/");
  ASSERT_GT(records.size(), before);
  EXPECT_EQ(records.back()->getStringValue("path", ""), "/ca/issue");
  EXPECT_EQ(records.back()->getStringValue("tls", ""), "true");
  TCBaseUserKeysContext* ctx = frame->csp()->container();
  EXPECT_TRUE(ctx->alreadyGenerated(0x10000, false));
  EXPECT_FALSE(frame->action("actAddEncodeKey")->isVisible());

  // The saved container holds the key-agreement key and the CA's certificate for it.
  TVyX509Csp reloaded;
  ASSERT_EQ(reloaded.load(file.c_str(), "pw"), 0u);
  TCPrivateEVPKey* ka = reloaded.container()->activeEncodeKey() != nullptr ? reloaded.container()->activeEncodeKey()
                                                                          : reloaded.container()->newEncodeKey();
  ASSERT_NE(ka, nullptr);
  TVyX509* cert = reloaded.container()->findCert(ka);
  ASSERT_NE(cert, nullptr);
  ASSERT_TRUE(cert->write(pki_->path("ka-issued.pem").c_str(), true));
  EXPECT_NE(pki_->output("openssl verify -CAfile " + pki_->pem("root") + " " + pki_->path("ka-issued.pem")).find(": OK"),
            std::string::npos);

  ModalSpy spy;
  frame->actAddEncodeKey();
  ASSERT_EQ(spy.seen().size(), 1u) << spy.all();
  EXPECT_EQ(spy.seen()[0].text, "В текужем контенере уже присутсвтуют ключи связи!");
  EXPECT_EQ(spy.seen()[0].caption, "Генерация ключей");
}

// A DSTU 4145 container that openssl made is written back under the national
// protection when key-agreement keys are added: the user is told so, and the
// stock command line reads the file through the engine.
TEST_F(CaActions, AddedKeyAgreementKeysTellTheNationalProtection) {
  PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
  pkitest::TestPki national(pkitest::kDstuKind);
  national.root("root", "/CN=National Root/O=Velmar Tests");
  national.issue("user", "root", "/CN=National Owner/O=Velmar Test", pkitest::kLeafExts);
  const std::string file = csptest::exportP12(national, "user", {"root"});
  // The system's crypto template: the owner's curve for both key kinds.
  X509* cert = national.load("user");
  ASSERT_NE(cert, nullptr);
  X509_ALGOR* curve = nullptr;
  X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &curve, X509_get_X509_PUBKEY(cert));
  X509_ALGOR* params = X509_ALGOR_dup(curve);
  X509_free(cert);
  TVyXP12Template crypto;
  ASSERT_EQ(crypto.addParameters(params, 0, "ДСТУ 4145"), 0u);
  X509_ALGOR_free(params);
  ASSERT_NE(crypto.addProfile(0, "Основной", "0", "0"), nullptr);
  ASSERT_TRUE(national.ok("mkdir -p " + national.path("pft")));
  ASSERT_EQ(saveP12Template(national.path("pft/vyx509Template2.pft").c_str(), &crypto), 0u);
  registerCFGMacro("PFT", national.path("pft").c_str());

  Frame* frame = openWindow();
  load(file);
  caactions::chooseFileAs(national.path("added_ka.rq7"), nullptr);
  {
    ModalSpy spy;
    frame->actAddEncodeKey();
    EXPECT_EQ(spy.count("TLogGrabViewForm"), 1) << spy.all();
    EXPECT_NE(spy.all().find("\"" + file + "\" теперь защищен национальными алгоритмами"), std::string::npos)
        << spy.all();
    // The box names the request one way in every line.
    EXPECT_NE(spy.all().find("сохранен в файл"), std::string::npos) << spy.all();
    EXPECT_EQ(spy.all().find("сертификат ключа"), std::string::npos) << spy.all();
  }
  int status = -1;
  const std::string info =
      keytest::run("openssl pkcs12 -engine velmar_engine -info -noout -passin pass:pw -in " + file, &status);
  EXPECT_EQ(status, 0) << info;
  EXPECT_NE(info.find("PBE with GOST 34.311 and GOST 28147"), std::string::npos) << info;
}

// With the service off new requests go into files: "<container>.rq7" for the
// signing request, "<container>_ka.rq7" for the key-agreement one, each the
// signed request's DER that `openssl asn1parse` reads; cancelling the first
// dialog skips the second. A device container proposes its name without the
// kind and the colon.
TEST_F(CaActions, RequestFilesWithTheServiceOff) {
  Frame* frame = openWindow();
  const std::string file = containerOf("fresh");
  load(file);
  ASSERT_FALSE(makeNextSigningKey().empty());
  // Key-agreement keys: their request is offered as a file at once.
  std::string proposedKa;
  caactions::chooseFileAs(pki_->path("added_ka.rq7"), &proposedKa);
  {
    ModalSpy spy;
    frame->actAddEncodeKey();
    EXPECT_EQ(spy.count("TLogGrabViewForm"), 1) << spy.all();
    EXPECT_NE(spy.all().find("сохранен в файл"), std::string::npos) << spy.all();
  }
  EXPECT_EQ(proposedKa, extractFileName((frame->containerBaseName() + "_ka.rq7").c_str()).c_str());

  std::vector<std::string> proposed;
  caactions::chooseFiles({pki_->path("sign.rq7"), pki_->path("agreement_ka.rq7")}, &proposed);
  frame->saveNewRequests(Frame::kStartKeys);
  ASSERT_EQ(proposed.size(), 2u);
  const std::string& proposedSign = proposed[0];
  const std::string& proposedAgreement = proposed[1];
  const std::string base = extractFileName(file.substr(0, file.size() - 4).c_str()).c_str();
  EXPECT_EQ(proposedSign, base + ".rq7");
  EXPECT_EQ(proposedAgreement, base + "_ka.rq7");
  for (const auto& [name, kind] : {std::pair<std::string, int>{"sign.rq7", 2}, {"agreement_ka.rq7", 8}}) {
    SCOPED_TRACE(name);
    const std::vector<unsigned char> saved = vytest::FileBytes(pki_->path(name));
    std::vector<unsigned char> object(0x4000);
    unsigned len = static_cast<unsigned>(object.size());
    ASSERT_EQ(frame->csp()->VyX_GetX509Object(object.data(), &len, kind), 0u);
    object.resize(len);
    EXPECT_EQ(saved, object);
    int status = -1;
    const std::string parsed =
        guitest::runCommand("openssl asn1parse -inform DER -in " + pki_->path(name) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << parsed;
    EXPECT_NE(parsed.find("pkcs7-signedData"), std::string::npos) << parsed;
  }

  // Cancel of the first dialog: no second one.
  int dialogs = 0;
  guitest::onModalOf("QFileDialog", [&dialogs](QWidget* w) {
    ++dialogs;
    static_cast<QDialog*>(w)->reject();
  });
  frame->saveNewRequests(Frame::kStartKeys);
  EXPECT_EQ(dialogs, 1);

  // The proposed base names: a file container's name without its extension, a device container's without "X:".
  EXPECT_EQ(std::string(frame->containerBaseName().c_str()), file.substr(0, file.size() - 4));
  frame->csp()->container()->setFileName("#:Token Box");
  EXPECT_EQ(std::string(frame->containerBaseName().c_str()), "Token Box");
}

// The selected request in both protocols: sent again, its status asked
// (JSON only: CMP hides the action), its certificate loaded; the new key
// takes effect, its certificate verifies under the root and holds the new
// private key's public key.
TEST_F(CaActions, SelectedRequestSentStatusAndImport) {
  ASSERT_TRUE(ca_->config(R"({"restrictions":{"enabled":"false"}})"));
  const struct {
    uint32_t mode;
    const char* path;
  } rows[] = {{Client::kJsonMode, "/ca/register"}, {Client::kCmpMode, "/cmp/"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    Frame* frame = openWindow();
    setService(true, row.mode);
    const std::string file = containerOf(row.mode == Client::kCmpMode ? "fresh" : "due");
    load(file);
    const std::string keyID = makeNextSigningKey();
    ASSERT_FALSE(keyID.empty());
    showPage(3);
    ASSERT_NE(frame->currentObject(), nullptr);
    // The pending request's page is named and shown as a request.
    EXPECT_TRUE(frame->pages()->tabText(frame->pages()->currentIndex()).startsWith(QString::fromUtf8("Запрос на сертификат")))
        << frame->pages()->tabText(frame->pages()->currentIndex()).toStdString();
    EXPECT_FALSE(frame->pageViewer(3)->toPlainText().trimmed().isEmpty());
    // A request selected with the client: drop-down button, sub-menu, status only for JSON.
    EXPECT_EQ(frame->requestButton()->menu() != nullptr, true);
    EXPECT_EQ(frame->requestMenuEntry()->menu() != nullptr, true);
    EXPECT_EQ(frame->action("actExportX509")->text(), QString::fromUtf8("Сохранить в файл"));
    EXPECT_EQ(frame->action("actCheckStatus")->isVisible(), row.mode == Client::kJsonMode);
    EXPECT_TRUE(frame->action("actSendSelReq")->isVisible());
    EXPECT_TRUE(frame->importButtonSlot()->isVisible());
    EXPECT_EQ(frame->importMenuEntry()->menu() != nullptr, true);
    EXPECT_EQ(frame->requestButton()->text(), QString::fromUtf8("Передать запрос"));
    // The certificate's page: the button saves the certificate, and says so.
    showPage(1);
    ASSERT_NE(frame->currentObject(), nullptr);
    ASSERT_EQ(frame->currentObject()->getClass(), kVyXClassCertificate);
    EXPECT_EQ(frame->requestButton()->menu(), nullptr);
    EXPECT_EQ(frame->requestButton()->text(), QString::fromUtf8("Сохранить сертификат"));
    {
      QString caption;
      guitest::onModalOf("QFileDialog", [&caption](QWidget* w) {
        caption = w->windowTitle();
        static_cast<QDialog*>(w)->reject();
      });
      frame->requestButton()->click();
      EXPECT_EQ(caption, QString::fromUtf8("Запись сертификата"));
    }
    showPage(3);
    QApplication::processEvents();  // the tool bar's pending layout
    guitest::saveScreenshot(window_.get(), std::string("ca_actions_request_selected_") + (row.mode ? "cmp" : "json"));

    const size_t before = ca_->recordsOf(row.path).size();
    {
      ModalSpy spy;
      frame->requestButton()->click();
      EXPECT_EQ(spy.count("TLogGrabViewForm"), 1) << spy.all();
    }
    const auto sent = ca_->recordsOf(row.path);
    ASSERT_EQ(sent.size(), before + 1);
    if (row.mode == Client::kCmpMode) {
      EXPECT_EQ(sent.back()->getIntValue("cmp/kind", 0), 201);
      EXPECT_EQ(sent.back()->getIntValue("cmp/count_or_type", 0), 8);
    } else {
      EXPECT_EQ(sent.back()->getStringValue("path", ""), "/ca/register");
      showPage(3);  // the refresh after sending made page 1 the active one
      ModalSpy spy;
      frame->action("actCheckStatus")->trigger();
      ASSERT_EQ(spy.seen().size(), 1u) << spy.all();
      EXPECT_EQ(spy.seen()[0].caption, "Статус запроса");
      EXPECT_NE(spy.seen()[0].text.find("Владелец:Due Owner, ID:"), std::string::npos) << spy.all();
      EXPECT_NE(spy.seen()[0].text.find("статус: \"Опубликован\""), std::string::npos) << spy.all();
    }
    // The service turned off and on again: plain entries, then the sub-menus again.
    setService(false, row.mode);
    EXPECT_EQ(frame->importMenuEntry(), frame->action("actImportSelfCertificate"));
    EXPECT_EQ(frame->importMenuEntry()->text(), QString::fromUtf8("Получить сертификат"));
    EXPECT_EQ(frame->importButton()->menu(), nullptr);
    EXPECT_FALSE(frame->action("actSendSelReq")->isVisible());
    EXPECT_FALSE(frame->action("actCheckStatus")->isVisible());
    EXPECT_EQ(frame->requestMenuEntry(), frame->action("actExportX509"));
    setService(true, row.mode);
    EXPECT_EQ(frame->action("actImportSelfCertificate")->text(), QString::fromUtf8("Из файла..."));
    {
      ModalSpy spy;
      frame->importButton()->click();  // "Получить сертификат"
      ASSERT_EQ(spy.count("TLogGrabViewForm"), 1) << spy.all();
    }
    EXPECT_EQ(frame->csp()->reqCount(), 0);
    EXPECT_FALSE(frame->importButtonSlot()->isVisible());

    // The saved container: the new key is the active one, under the CA's certificate.
    TVyX509Csp reloaded;
    ASSERT_EQ(reloaded.load(file.c_str(), "pw"), 0u);
    EXPECT_EQ(QString(reloaded.keyIDStr().c_str()).toUpper().toStdString(), QString::fromStdString(keyID).toUpper().toStdString());
    TVyX509* cert = reloaded.getSelfCrt();
    ASSERT_NE(cert, nullptr);
    const std::string pem = pki_->path(std::string("imported-") + (row.mode ? "cmp" : "json") + ".pem");
    ASSERT_TRUE(cert->write(pem.c_str(), true));
    EXPECT_NE(pki_->output("openssl verify -CAfile " + pki_->pem("root") + " " + pem).find(": OK"), std::string::npos);
    const std::string keys = pki_->path(std::string("keys-") + (row.mode ? "cmp" : "json") + ".pem");
    ASSERT_TRUE(pki_->ok("openssl pkcs12 -in " + file + " -passin pass:pw -nocerts -nodes -out " + keys));
    EXPECT_NE(pki_->output("openssl pkey -in " + keys + " -pubout").find(caactions::publicKeyOfCert(*pki_, pem)),
              std::string::npos);
  }
}

// "Блокировать": after Yes a revocation request with reason 6 (certificateHold)
// reaches the CA, which verifies its signature; No sends nothing.
TEST_F(CaActions, LockSendsAHoldRequest) {
  Frame* frame = openWindow();
  setService(true, Client::kJsonMode);
  load(containerOf("fresh"));
  showPage(1);
  ASSERT_TRUE(frame->action("actChgKeys")->isVisible());
  ASSERT_TRUE(frame->action("actLockCert")->isVisible());
  const size_t before = ca_->recordsOf("/ca/register").size();
  {
    ModalSpy spy(mrNo);
    frame->action("actLockCert")->trigger();
    ASSERT_EQ(spy.seen().size(), 1u) << spy.all();
    EXPECT_EQ(spy.seen()[0].caption, "Блокирование ключей");
    EXPECT_NE(spy.seen()[0].text.find("владелец \"Fresh Owner\"?\nВНИМАНИЕ!"), std::string::npos) << spy.all();
  }
  EXPECT_EQ(ca_->recordsOf("/ca/register").size(), before);
  {
    ModalSpy spy(mrYes);
    frame->action("actLockCert")->trigger();
    EXPECT_EQ(spy.count("TLogGrabViewForm"), 1) << spy.all();
  }
  const auto sent = ca_->recordsOf("/ca/register");
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back()->getStringValue("revocation/verified", ""), "true");
  EXPECT_EQ(sent.back()->getIntValue("revocation/reason", -1), 6);
}

// "Очистить": nothing expired gives the message and no log view; an expired
// certificate is removed and the container saved without it.
TEST_F(CaActions, SweepWithAndWithoutExpiredItems) {
  Frame* frame = openWindow();
  const std::string file = containerOf("fresh");
  load(file);
  {
    ModalSpy spy(mrYes);
    frame->action("actSweep")->trigger();
    ASSERT_EQ(spy.seen().size(), 2u) << spy.all();
    EXPECT_EQ(spy.seen()[1].text, "В контейнере нет данных, подлежащих очистке");
    EXPECT_EQ(spy.count("TLogGrabViewForm"), 0);
  }
  const std::vector<unsigned char> old = vytest::FileBytes(pki_->der("old"));
  ASSERT_LT(frame->csp()->putStorageCertificate(old.data(), static_cast<unsigned>(old.size())), 0xC0000000u);
  const int certs = frame->csp()->container()->certificates().getCount();
  {
    ModalSpy spy(mrNo);
    frame->action("actSweep")->trigger();
    EXPECT_EQ(spy.seen().size(), 1u) << spy.all();
  }
  EXPECT_EQ(frame->csp()->container()->certificates().getCount(), certs);
  {
    ModalSpy spy(mrYes);
    frame->action("actSweep")->trigger();
    EXPECT_EQ(spy.count("TMessageViewForm"), 1) << spy.all();  // the question only
  }
  EXPECT_EQ(frame->csp()->container()->certificates().getCount(), certs - 1);
  TVyX509Csp reloaded;
  ASSERT_EQ(reloaded.load(file.c_str(), "pw"), 0u);
  EXPECT_EQ(reloaded.container()->certificates().getCount(), certs - 1);
}

// The early change from the details view: the selected active key whose next
// key already has its request is refused with the message, nothing changes.
TEST_F(CaActions, EarlyChangeRefusedWhileANextKeyWaits) {
  Frame* frame = openWindow();
  load(containerOf("fresh"));
  ASSERT_FALSE(makeNextSigningKey().empty());
  window_->pageControl()->setCurrentWidget(window_->detailsPage());
  TCtxListsViewFrame* details = window_->detailsFrame();
  ASSERT_TRUE(details->viewActive());
  QTreeWidgetItem* active = details->activeKeysNode();
  ASSERT_NE(active, nullptr);
  ASSERT_GT(active->childCount(), 0);
  details->tree()->setCurrentItem(active->child(0));
  ASSERT_NE(frame->currentObject(), nullptr);
  const int requests = frame->csp()->reqCount();
  ModalSpy spy;
  frame->actChgKeys();
  ASSERT_EQ(spy.seen().size(), 1u) << spy.all();
  EXPECT_NE(spy.seen()[0].text.find("уже присутствует в данном контейнере!"), std::string::npos) << spy.all();
  EXPECT_EQ(spy.seen()[0].caption, "Смена ключей");
  EXPECT_EQ(frame->csp()->reqCount(), requests);
}

// A certificate that names no key kind: the key change says why nothing can
// be changed before it asks anything, and changes nothing.
TEST_F(CaActions, KeyChangeOfAKindlessCertificateSaysWhyFirst) {
  Frame* frame = openWindow();
  load(containerOf("kindless"));
  window_->pageControl()->setCurrentWidget(window_->detailsPage());
  TCtxListsViewFrame* details = window_->detailsFrame();
  QTreeWidgetItem* active = details->activeKeysNode();
  ASSERT_NE(active, nullptr);
  ASSERT_GT(active->childCount(), 0);
  details->tree()->setCurrentItem(active->child(0));
  const int requests = frame->csp()->reqCount();
  ModalSpy spy(mrYes);
  frame->actChgKeys();
  ASSERT_EQ(spy.seen().size(), 1u) << spy.all();
  EXPECT_NE(spy.seen()[0].text.find("Kindless Owner"), std::string::npos) << spy.all();
  EXPECT_NE(spy.seen()[0].text.find("сменить его ключи невозможно!"), std::string::npos) << spy.all();
  EXPECT_EQ(spy.seen()[0].caption, "Смена ключей");
  EXPECT_EQ(frame->csp()->reqCount(), requests);
}
