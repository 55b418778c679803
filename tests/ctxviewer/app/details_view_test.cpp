// The container details view on containers made by `openssl pkcs12 -export`:
// the tree of the record lists, the HTML pane, and deletions checked by the
// listed contents and by openssl reading the saved container.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextBrowser>
#include <QTreeWidget>

#include "container_view_fixture.h"
#include "core/container/keys_context.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"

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
  EXPECT_TRUE(texts[1].startsWith(QString::fromUtf8("Удалить личные ключи, связанные с  сертификатом"))) << texts[1].toStdString();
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

INSTANTIATE_TEST_SUITE_P(Kinds, DetailsViewTest, ::testing::Values("ec", "rsa", pkitest::kDstuKind));
