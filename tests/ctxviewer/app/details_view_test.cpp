// The container details view on containers made by `openssl pkcs12 -export`:
// the tree of the record lists, the HTML pane, and deletions checked by the
// listed contents and by openssl reading the saved container.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextBrowser>
#include <QTreeWidget>

#include "container_view_fixture.h"
#include "core/container/keys_context.h"
#include "core/container/keys_list.h"
#include "core/container/obj_buffer.h"
#include "core/records/identifier.h"
#include "core/records/private_key_record.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/components/ResImageList.h"
#include "tests/support/file_contents.h"

namespace {
namespace detailsviewtest {

class DetailsViewTest : public viewtest::KindTest {
 protected:
  void SetUp() override {
    viewtest::KindTest::SetUp();
    if (!made()) return;
    ASSERT_EQ(csp_.load(file_.c_str(), "pw"), 0u);
  }
  // The tree as text: one line a node, indented by depth.
  static std::string treeText(QTreeWidget* tree) {
    std::string out;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
      int depth = 0;
      for (QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent()) ++depth;
      out += std::string(static_cast<size_t>(depth) * 2, ' ') + (*it)->text(0).toStdString() + "\n";
    }
    return out;
  }
  // What openssl lists of the saved container (subjects and keys); empty for
  // national containers, whose PBE openssl does not know.
  std::string opensslInfo() {
    if (std::string(GetParam()) == pkitest::kDstuKind) return {};
    int status = -1;
    const std::string out =
        guitest::runCommand("openssl pkcs12 -info -nodes -passin pass:pw -in " + file_ + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  // The counts of certificates and of private keys (any list) of the file read again.
  std::pair<int, int> reloadedCounts() {
    TVyX509Csp again;
    EXPECT_EQ(again.load(file_.c_str(), "pw"), 0u);
    if (!again.hasContainer()) return {-1, -1};
    TCBaseUserKeysContext* ctx = again.container();
    return {ctx->certificates().getCount(),
            ctx->activeKeys().getCount() + ctx->newKeys().getCount() + ctx->prevKeys().getCount()};
  }
  bool national() const { return std::string(GetParam()) == pkitest::kDstuKind; }
  // Gives the container storage keys of 32 bytes (identifiers 0x51, 0x52, ...),
  // saves it and opens it again.
  void addStorageKeys(int count) {
    TCBaseUserKeysContext* ctx = csp_.container();
    for (int i = 0; i < count; ++i) {
      auto* key = new TCPrivateKey();
      unsigned char bytes[32];
      for (int b = 0; b < 32; ++b) bytes[b] = static_cast<unsigned char>(i * 32 + b);
      key->setData(bytes, sizeof bytes);
      key->getID()->setInt64(0x51 + i);
      key->setType(7);
      ctx->storageKeys().insert(key);
    }
    ASSERT_EQ(ctx->save(file_.c_str(), "pw"), 0u);
    ASSERT_EQ(csp_.load(file_.c_str(), "pw"), 0u);
    ASSERT_EQ(csp_.container()->storageKeys().getCount(), count);
  }
  // The storage keys of the file read again.
  int reloadedStorageKeys() {
    TVyX509Csp again;
    EXPECT_EQ(again.load(file_.c_str(), "pw"), 0u);
    return again.hasContainer() ? again.container()->storageKeys().getCount() : -1;
  }
  // The secret bags (the storage keys' bags) openssl lists in the saved container.
  int opensslSecretBags() {
    const std::string info = opensslInfo();
    int n = 0;
    for (size_t at = info.find("Secret bag"); at != std::string::npos; at = info.find("Secret bag", at + 1)) ++n;
    return n;
  }
  TVyX509Csp csp_;
};

QTreeWidgetItem* childNamed(QTreeWidgetItem* group, const std::string& start) {
  for (int i = 0; group != nullptr && i < group->childCount(); ++i)
    if (group->child(i)->text(0).toStdString().rfind(start, 0) == 0) return group->child(i);
  return nullptr;
}

}  // namespace detailsviewtest
}  // namespace

using detailsviewtest::DetailsViewTest;

TEST_P(DetailsViewTest, TreeShowsTheListsAndThePaneEscapesNames) {
  TCtxListsViewFrame frame(nullptr, &csp_);
  frame.resize(858, 476);
  frame.show();
  EXPECT_EQ(frame.tree()->topLevelItemCount(), 2) << "no storage keys: two top nodes";
  ASSERT_NE(frame.certificatesNode(), nullptr);
  EXPECT_EQ(frame.certificatesNode()->childCount(), 2);
  ASSERT_NE(frame.activeKeysNode(), nullptr);
  EXPECT_EQ(frame.activeKeysNode()->childCount(), 1);
  EXPECT_EQ(frame.requestsNode(), nullptr);
  EXPECT_EQ(frame.storageKeysNode(), nullptr);
  EXPECT_TRUE(frame.pane()->toPlainText().contains(QString::fromUtf8("Для просмотра выделите требуемый объект")));
  QTreeWidgetItem* user = detailsviewtest::childNamed(frame.certificatesNode(), viewtest::kMarkupName);
  ASSERT_NE(user, nullptr) << treeText(frame.tree());
  frame.tree()->setCurrentItem(user);
  ASSERT_NE(frame.selectedObject(), nullptr);
  EXPECT_TRUE(frame.pane()->toPlainText().contains(QString::fromUtf8(viewtest::kMarkupName)));
  EXPECT_TRUE(frame.canDelete());
  // The private key's node carries the same object, with the signing or agreement picture.
  QTreeWidgetItem* key = frame.activeKeysNode()->child(0);
  EXPECT_EQ(key->data(0, TCtxListsViewFrame::kObjectRole).value<void*>(), static_cast<void*>(frame.selectedObject()));
  const int image = key->data(0, TCtxListsViewFrame::kImageRole).toInt();
  EXPECT_TRUE(image == 8 || image == 9);
  // Pictures from the page-control strip by image index; the top nodes have none.
  ASSERT_GE(frame.images()->Count(), 11);
  EXPECT_EQ(key->icon(0).pixmap(16, 16).toImage(), frame.images()->image(image).toImage());
  EXPECT_EQ(frame.certificatesNode()->icon(0).pixmap(16, 16).toImage(), frame.images()->image(2).toImage());
  EXPECT_TRUE(frame.tree()->topLevelItem(0)->icon(0).isNull());
  frame.tree()->setCurrentItem(frame.certificatesNode());
  EXPECT_FALSE(frame.canDelete());
  guitest::saveScreenshot(&frame, std::string("details_view_tree_") + GetParam());
  frame.setContainer(nullptr);
  EXPECT_EQ(frame.tree()->topLevelItemCount(), 0);
  EXPECT_TRUE(frame.pane()->toPlainText().contains(QString::fromUtf8("Отсутствует связанный PKI-объект")));
}

TEST_P(DetailsViewTest, DeletionsFollowTheAnswers) {
  TCtxListsViewFrame frame(nullptr, &csp_);
  frame.show();
  const std::string before = opensslInfo();
  // The user's certificate: Yes, then No to its keys: only the certificate goes.
  frame.tree()->setCurrentItem(detailsviewtest::childNamed(frame.certificatesNode(), viewtest::kMarkupName));
  std::vector<QString> texts;
  viewtest::answerMessages({mrYes, mrNo, mrOk}, &texts);
  EXPECT_TRUE(frame.deleteSelected());
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[0].startsWith(QString::fromUtf8("Подтвердите удаление"))) << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QString::fromUtf8(viewtest::kMarkupName)));
  EXPECT_TRUE(texts[1].startsWith(QString::fromUtf8("Удалить личные ключи, связанные с сертификатом"))) << texts[1].toStdString();
  EXPECT_TRUE(texts[2].endsWith(QString::fromUtf8("успешно удален из контейнера."))) << texts[2].toStdString();
  ASSERT_NE(frame.certificatesNode(), nullptr);
  EXPECT_EQ(frame.certificatesNode()->childCount(), 1) << treeText(frame.tree());
  ASSERT_NE(frame.activeKeysNode(), nullptr);
  EXPECT_EQ(frame.activeKeysNode()->childCount(), 1);
  // The saved container: the CA certificate and the key remain.
  EXPECT_EQ(reloadedCounts(), std::make_pair(1, 1));
  std::string info = opensslInfo();
  if (!national()) {
    EXPECT_NE(info.find("View Test CA"), std::string::npos) << info;
    EXPECT_EQ(info.find("Bold"), std::string::npos) << info;
    EXPECT_NE(info.find("PRIVATE KEY"), std::string::npos) << info;
  }
  guitest::saveScreenshot(&frame, std::string("details_view_after_cert_") + GetParam());

  // Refusing the question deletes nothing.
  frame.tree()->setCurrentItem(frame.activeKeysNode()->child(0));
  texts.clear();
  viewtest::answerMessages({mrNo}, &texts);
  EXPECT_FALSE(frame.deleteSelected());
  EXPECT_EQ(frame.activeKeysNode()->childCount(), 1);

  // The private key: Yes; the group and the key leave the file.
  frame.tree()->setCurrentItem(frame.activeKeysNode()->child(0));
  texts.clear();
  viewtest::answerMessages({mrYes, mrOk}, &texts);
  EXPECT_TRUE(frame.deleteSelected());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].startsWith(QString::fromUtf8("Подтвердите удаление личного ключа"))) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].endsWith(QString::fromUtf8("успешно удален из контейнера."))) << texts[1].toStdString();
  EXPECT_EQ(frame.activeKeysNode(), nullptr) << treeText(frame.tree());
  EXPECT_EQ(reloadedCounts(), std::make_pair(1, 0));
  info = opensslInfo();
  if (!national()) {
    EXPECT_EQ(info.find("PRIVATE KEY"), std::string::npos) << info;
    EXPECT_NE(info.find("View Test CA"), std::string::npos) << info;
    EXPECT_NE(before, info);
  }
}

// Storage keys: a third top node, the key's identifier and length in the
// pane; deleting asks first, removes the key from the file, and the last one
// takes its group node with it.
TEST_P(DetailsViewTest, StorageKeysAreListedAndDeleted) {
  addStorageKeys(2);
  if (!national()) {
    EXPECT_EQ(opensslSecretBags(), 2) << opensslInfo();
  }
  TCtxListsViewFrame frame(nullptr, &csp_);
  frame.resize(858, 476);
  frame.show();
  ASSERT_EQ(frame.tree()->topLevelItemCount(), 3) << treeText(frame.tree());
  QTreeWidgetItem* group = frame.storageKeysNode();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->text(0), QString::fromUtf8("Ключи хранения"));
  ASSERT_EQ(group->childCount(), 2);
  QTreeWidgetItem* first = group->child(0);
  const QString firstId = first->text(0);
  TCIdentifier expected;
  expected.setInt64(0x51);
  EXPECT_EQ(firstId.toStdString(), std::string(expected.asHex().c_str()));
  frame.tree()->setCurrentItem(first);
  EXPECT_EQ(frame.selectedObject(), nullptr);
  EXPECT_TRUE(frame.canDelete());
  const QString pane = frame.pane()->toPlainText();
  EXPECT_TRUE(pane.contains(QString::fromUtf8("ID ключа:"))) << pane.toStdString();
  EXPECT_TRUE(pane.contains(firstId)) << pane.toStdString();
  EXPECT_TRUE(pane.contains(QString::fromUtf8("256 бит"))) << pane.toStdString();
  guitest::saveScreenshot(&frame, std::string("details_view_storage_keys_") + GetParam());

  // No: nothing goes.
  std::vector<QString> texts;
  viewtest::answerMessages({mrNo}, &texts);
  EXPECT_FALSE(frame.deleteSelected());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].startsWith(QString::fromUtf8("Подтвердите удаление ключа хранения,ID:") + firstId))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QString::fromUtf8(viewtest::kMarkupName))) << "the owner's name";
  ASSERT_NE(frame.storageKeysNode(), nullptr);
  EXPECT_EQ(frame.storageKeysNode()->childCount(), 2);
  EXPECT_EQ(reloadedStorageKeys(), 2);

  // Yes: the first key leaves the tree and the file.
  frame.tree()->setCurrentItem(frame.storageKeysNode()->child(0));
  texts.clear();
  viewtest::answerMessages({mrYes, mrOk}, &texts);
  EXPECT_TRUE(frame.deleteSelected());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[1].endsWith(QString::fromUtf8("успешно удален из контейнера."))) << texts[1].toStdString();
  EXPECT_TRUE(texts[1].contains(firstId)) << texts[1].toStdString();
  ASSERT_NE(frame.storageKeysNode(), nullptr);
  ASSERT_EQ(frame.storageKeysNode()->childCount(), 1);
  EXPECT_NE(frame.storageKeysNode()->child(0)->text(0), firstId);
  EXPECT_EQ(reloadedStorageKeys(), 1);
  if (!national()) {
    EXPECT_EQ(opensslSecretBags(), 1);
  }

  // The last one: the group node goes too; the other lists stay.
  frame.tree()->setCurrentItem(frame.storageKeysNode()->child(0));
  texts.clear();
  viewtest::answerMessages({mrYes, mrOk}, &texts);
  EXPECT_TRUE(frame.deleteSelected());
  EXPECT_EQ(frame.storageKeysNode(), nullptr) << treeText(frame.tree());
  EXPECT_EQ(frame.tree()->topLevelItemCount(), 2);
  EXPECT_EQ(reloadedStorageKeys(), 0);
  EXPECT_EQ(reloadedCounts(), std::make_pair(2, 1)) << "certificates and keys untouched";
  if (!national()) {
    EXPECT_EQ(opensslSecretBags(), 0);
    EXPECT_NE(opensslInfo().find("PRIVATE KEY"), std::string::npos);
  }
}

// A stored request (a PKCS#10 request openssl made) is listed under its
// owner's name and its view shows the request.
TEST_P(DetailsViewTest, StoredRequestIsNamedAndShown) {
  const std::string der = pki_->pki.path("stored-request.der");
  ASSERT_TRUE(pki_->pki.ok("openssl req -new -key " + pki_->pki.key("user") +
                           " -subj \"/CN=Request Owner/O=Velmar Test\" -outform DER -out " + der));
  const std::string bytes = vytest::FileText(der);
  csp_.container()->requests().insert(new TCX509ReqBuffer(bytes.data(), static_cast<int>(bytes.size())));
  TCtxListsViewFrame frame(nullptr, &csp_);
  frame.resize(858, 476);
  frame.show();
  ASSERT_NE(frame.requestsNode(), nullptr) << treeText(frame.tree());
  ASSERT_EQ(frame.requestsNode()->childCount(), 1);
  QTreeWidgetItem* request = frame.requestsNode()->child(0);
  EXPECT_TRUE(request->text(0).startsWith(QString::fromUtf8("Request Owner ("))) << treeText(frame.tree());
  frame.tree()->setCurrentItem(request);
  EXPECT_NE(frame.selectedObject(), nullptr);
  const QString pane = frame.pane()->toPlainText();
  EXPECT_TRUE(pane.contains(QString::fromUtf8("Request Owner"))) << pane.toStdString();
  guitest::saveScreenshot(&frame, std::string("details_view_request_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DetailsViewTest, ::testing::Values("ec", "rsa", pkitest::kDstuKind));
