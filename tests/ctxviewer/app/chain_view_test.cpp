// The certificate chain view on chains made by the openssl command line:
// chains `openssl verify` accepts pass "Продолжить", refused ones name the bad
// certificate; action states, the issuing path tree, saving the chain (read
// back by openssl) and the viewed HTML.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTextBrowser>
#include <QTreeWidget>

#include "container_view_fixture.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/app/TChainViewForm.h"
#include "ctxviewer/components/ResImageList.h"
#include "tests/support/file_contents.h"

namespace {
namespace chainviewtest {

// A root, an intermediate, an intermediate that has expired, and leaves under each.
class ChainViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installMessageView(); }
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    pki_ = std::make_unique<pkitest::TestPki>("ec");
    // Made by openssl once per build tree and day; each test works on a copy.
    pki_->made("chain-view", [this] {
      pki_->root("ca", "/CN=Chain Root");
      pki_->issue("sub", "ca", "/CN=Chain Sub CA", pkitest::kCaExts);
      pki_->issue("old", "ca", "/CN=Chain Old CA", pkitest::kCaExts, pkitest::caDate(-20), pkitest::caDate(-10));
      pki_->issue("user", "sub", "/CN=Chain User", pkitest::kLeafExts);
      pki_->issue("late", "old", "/CN=Chain Late User", pkitest::kLeafExts, pkitest::caDate(-15), pkitest::caDate(10));
    });
  }
  // The chain trusts the test root, as the container view gives it its container's roots.
  void anchorAtRoot(TCXCertsChain& chain) {
    TVyX509 root{TCString(pki_->pem("ca"))};
    TVyX509List anchors;
    anchors.addCert(&root, true);
    chain.setTrustAnchors(&anchors);
  }
  // A .p7b of the named certificates, in that order, by openssl crl2pkcs7.
  std::string p7b(const std::string& name, const std::vector<std::string>& certs) {
    std::string cmd = "openssl crl2pkcs7 -nocrl -outform DER -out " + pki_->path(name);
    for (const std::string& c : certs) cmd += " -certfile " + pki_->pem(c);
    EXPECT_TRUE(pki_->ok(cmd));
    return pki_->path(name);
  }
  std::unique_ptr<pkitest::TestPki> pki_;
};

}  // namespace chainviewtest
}  // namespace

using chainviewtest::ChainViewTest;

TEST(ChainViewRows, TypeAndPictureByFlags) {
  struct Case {
    unsigned flags;
    const char* type;
    int picture;
  } cases[] = {{1, "CA", 7},           {0x401, "CA", 10},         {0x200000, "OCSP", -1},
               {0x20 | 0x20000, "TSP", -1}, {0x400000, "CMP", -1}, {0x8000000, "VPN Server", -1},
               {0x800000, "VPN Client", -1}, {2, "VPN Client", 0},  {0x10000, "-", 8},
               {0x20000, "-", 9},      {0, "-", -1},              {0x2000, "-", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(chainCertTypeText(c.flags), QString(c.type)) << std::hex << c.flags;
    EXPECT_EQ(chainCertPicture(c.flags), c.picture) << std::hex << c.flags;
  }
}

TEST_F(ChainViewTest, AcceptedChainsPassRefusedOnesNameTheBadCertificate) {
  struct Case {
    const char* name;
    std::vector<std::string> certs;
    std::vector<std::string> untrusted;
    int badIndex;   // -1: accepted
  } cases[] = {
      {"good.p7b", {"user", "sub", "ca"}, {"sub"}, -1},
      {"expired.p7b", {"late", "old", "ca"}, {"old"}, 1},
      {"broken.p7b", {"user", "ca"}, {}, 0},
  };
  for (const Case& c : cases) {
    std::string why;
    const bool opensslAccepts = pki_->opensslAccepts(c.certs.front(), {"ca"}, c.untrusted, &why);
    EXPECT_EQ(opensslAccepts, c.badIndex < 0) << c.name << ": " << why;
    TCXCertsChain chain;
    anchorAtRoot(chain);
    TChainViewForm form(&chain);
    form.prepare(true, false);
    ASSERT_TRUE(form.loadChainFile(TCString(p7b(c.name, c.certs)))) << c.name;
    EXPECT_EQ(form.list()->Count(), static_cast<int>(c.certs.size()));
    EXPECT_TRUE(form.windowTitle().endsWith(QString::fromStdString(std::string(c.name) + "\"")));
    form.show();
    QString message;
    if (c.badIndex >= 0) viewtest::answerMessage(mrOk, &message);
    form.action("actOk")->trigger();
    if (c.badIndex < 0) {
      EXPECT_EQ(form.result(), QDialog::Accepted) << c.name;
    } else {
      EXPECT_TRUE(form.isVisible()) << c.name;
      EXPECT_TRUE(message.startsWith(QString::fromUtf8("Проверка %1-того сертификата цепочки").arg(c.badIndex)))
          << c.name << ": " << message.toStdString();
      guitest::saveScreenshot(&form, std::string("chain_view_refused_") + c.name);
      form.close();
    }
  }
}

// Without trust anchors, and none configured, "Продолжить" and "Проверить"
// say that no trusted root is configured instead of accepting the chain.
TEST_F(ChainViewTest, WithoutConfiguredRootsNothingIsAccepted) {
  TCXCertsChain chain;
  TChainViewForm form(&chain);
  form.prepare(true, false);
  ASSERT_TRUE(form.loadChainFile(TCString(p7b("unanchored.p7b", {"user", "sub", "ca"}))));
  form.show();
  for (const char* action : {"actOk", "actVerify"}) {
    SCOPED_TRACE(action);
    QString message;
    viewtest::answerMessage(mrOk, &message);
    form.action(action)->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(message.contains(QString::fromUtf8("ЦС:"))) << message.toStdString();
  }
  form.close();
}

TEST_F(ChainViewTest, PathTreeActionsAndSaves) {
  TCXCertsChain chain;
  anchorAtRoot(chain);
  TChainViewForm form(&chain);
  form.prepare(false, false);
  // Empty: only building and loading are possible.
  EXPECT_FALSE(form.action("actOk")->isVisible());
  EXPECT_FALSE(form.action("actSave")->isEnabled());
  EXPECT_TRUE(form.action("actAdd")->isEnabled());
  EXPECT_FALSE(form.action("actVerify")->isEnabled());
  EXPECT_EQ(form.action("actCancel")->text(), QString::fromUtf8("Закрыть"));

  viewtest::chooseFile(pki_->pem("ca"));
  form.action("actAdd")->trigger();
  EXPECT_GE(form.list()->Count(), 1);
  EXPECT_FALSE(form.action("actAdd")->isEnabled());

  ASSERT_TRUE(form.loadChainFile(TCString(p7b("three.p7b", {"user", "sub", "ca"}))));
  form.show();
  // The first certificate is selected: its path has three nodes.
  ASSERT_EQ(form.tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* node = form.tree()->topLevelItem(0);
  EXPECT_EQ(node->text(0), QString("Chain User"));
  ASSERT_EQ(node->childCount(), 1);
  ASSERT_EQ(node->child(0)->childCount(), 1);
  EXPECT_EQ(node->child(0)->child(0)->childCount(), 0);
  EXPECT_EQ(form.pathLabel()->text(), QString::fromUtf8("  Цепочка сертификатов ключей владельца \"Chain User\""));
  guitest::saveScreenshot(&form, "chain_view_three");
  // The root alone: one node.
  for (int i = 0; i < form.list()->Count(); ++i)
    if (form.list()->Item(i).caption == "Chain Root") form.selectRow(i);
  EXPECT_EQ(form.tree()->topLevelItem(0)->childCount(), 0);

  // "Проверить" on the root: success is reported.
  QString message;
  viewtest::answerMessage(mrOk, &message);
  form.action("actVerify")->trigger();
  EXPECT_EQ(message, QString::fromUtf8("Цепочка сертификатов ключей владельца \"Chain Root\" проверена успешно."));

  // Viewed twice, written twice.
  form.selectRow(0);
  const int viewed = form.viewedHtml().size();
  EXPECT_GE(viewed, 3);
  const std::string html = pki_->path("viewed.html");
  viewtest::chooseFile(html);
  form.action("actSaveHTML")->trigger();
  const std::string saved = vytest::FileText(html);
  size_t roots = 0;
  for (size_t at = saved.find("Chain Root"); at != std::string::npos; at = saved.find("Chain Root", at + 1)) ++roots;
  EXPECT_GE(roots, 2u);
  // A write that fails is shown with the file's name; the file keeps the first save.
  guitest::expectFailedSavesKeepFile(html, [&] {
    viewtest::chooseFile(html);
    form.action("actSaveHTML")->trigger();
    return vytest::FileText(html) != saved;
  }, {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename});

  // The saved chain holds the three certificates for openssl.
  const std::string out = pki_->path("saved.p7b");
  viewtest::chooseFile(out);
  form.action("actSave")->trigger();
  int status = -1;
  const std::string certs = guitest::runCommand("openssl pkcs7 -inform DER -print_certs -noout -in " + out, &status);
  EXPECT_EQ(status, 0) << certs;
  for (const char* cn : {"Chain User", "Chain Sub CA", "Chain Root"}) EXPECT_NE(certs.find(cn), std::string::npos) << certs;
  form.close();
}

// The list's rows: columns from the certificates (serials as openssl prints
// them), the picture of each certificate's kind from the strip, the expired
// CA in maroon, the selected row on its own colour; a column click sorts.
TEST_F(ChainViewTest, ListRowsPicturesAndColours) {
  TCXCertsChain chain;
  TChainViewForm form(&chain);
  form.prepare(false, true);
  ASSERT_TRUE(form.loadChainFile(TCString(p7b("rows.p7b", {"late", "old", "ca"}))));
  form.resize(1100, 600);
  form.show();
  ASSERT_GE(form.images()->Count(), 11) << "the page-control strip";
  TChainCertList* list = form.list();
  ASSERT_EQ(list->Count(), 3);
  ASSERT_EQ(list->Columns()->Count(), 7);
  EXPECT_EQ(list->Columns()->Items(2)->caption(), QString::fromUtf8("Сер. № сертфиката"));
  EXPECT_EQ(list->Columns()->Items(0)->width(), 250);
  QAbstractItemModel* model = list->model();
  for (int row = 0; row < list->Count(); ++row) {
    TVyX509* cert = list->certAt(row);
    ASSERT_NE(cert, nullptr);
    const TListRow& r = list->Item(row);
    EXPECT_EQ(r.caption.toStdString(), std::string(cert->commonName().c_str()));
    EXPECT_EQ(r.imageIndex, chainCertPicture(cert->getFlags())) << r.caption.toStdString();
    const bool pictured = !model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>().isNull();
    EXPECT_EQ(pictured, r.imageIndex >= 0) << r.caption.toStdString();
    // The serial number column against openssl.
    const std::string stem = r.caption == "Chain Late User" ? "late" : r.caption == "Chain Old CA" ? "old" : "ca";
    std::string serial = pki_->output("openssl x509 -noout -serial -in " + pki_->pem(stem));
    serial = serial.substr(serial.find('=') + 1);
    serial.erase(serial.find_last_not_of("\n") + 1);
    EXPECT_EQ(QString::fromStdString(serial).compare(r.subItems.value(1), Qt::CaseInsensitive), 0)
        << serial << " / " << r.subItems.value(1).toStdString();
    EXPECT_EQ(r.subItems.value(2), QString(r.caption.endsWith("CA") || r.caption == "Chain Root" ? "CA" : "-"));
  }
  int old = -1, root = -1;
  for (int row = 0; row < list->Count(); ++row) {
    if (list->Item(row).caption == "Chain Old CA") old = row;
    if (list->Item(row).caption == "Chain Root") root = row;
  }
  ASSERT_GE(old, 0);
  ASSERT_GE(root, 0);
  EXPECT_EQ(list->Item(root).imageIndex, 10) << "a root CA";
  EXPECT_EQ(list->Item(old).imageIndex, 7) << "a CA";
  form.selectRow(root);
  EXPECT_EQ(model->data(model->index(old, 1), Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0, 0))
      << "the expired CA";
  EXPECT_EQ(model->data(model->index(root, 1), Qt::BackgroundRole).value<QColor>(), QColor(0xCC, 0xDA, 0xE8))
      << "the selected row";
  EXPECT_FALSE(model->data(model->index(old, 1), Qt::BackgroundRole).isValid());
  // The path tree of the root: one node with the CA picture.
  ASSERT_EQ(form.tree()->topLevelItemCount(), 1);
  EXPECT_FALSE(form.tree()->topLevelItem(0)->icon(0).isNull());
  guitest::saveScreenshot(&form, "chain_view_rows");

  // Sorting by the owner column keeps the selection on its certificate.
  TVyX509* selected = list->certAt(list->ItemFocused());
  list->SetSortColumn(0);
  EXPECT_EQ(list->Item(0).caption, QString("Chain Late User"));
  EXPECT_EQ(list->Item(2).caption, QString("Chain Root"));
  list->SetSortColumn(0);
  EXPECT_EQ(list->Item(0).caption, QString("Chain Root"));
  EXPECT_EQ(list->certAt(list->ItemFocused()), selected);
  form.close();
}
