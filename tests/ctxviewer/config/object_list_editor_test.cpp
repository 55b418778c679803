// The list editor: rows, the commands each mode shows and enables, choosing
// an object's extension format, deleting after the question, creating an
// object through the object editor, and the preparation of the shared list.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <fstream>
#include <memory>

#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/components/TCOIDEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/config/object_editors.h"
#include "ctxviewer/config/object_list.h"
#include "ctxviewer/config/object_list_editor.h"
#include "ctxviewer/framework/MessageView.h"
#include "tests/ctxviewer/gui_test_env.h"

namespace {

// Objects under an arc no standard table uses, so that registering them
// never meets another test's objects.
constexpr const char* kListText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<objects oid=\"1.3.6.1.4.1.99871.5\">\n"
    "  <edAlpha ln=\"Editor Alpha\" oid=\"1.3.6.1.4.1.99871.5.1\" critical=\"Yes\"/>\n"
    "  <edGamma ln=\"Editor Gamma\" oid=\"1.3.6.1.4.1.99871.5.3\"/>\n"
    "</objects>\n";

class ObjectListEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = guitest::tempRoot() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".oids";
    std::ofstream(file_) << kListText;
    ASSERT_EQ(list_.loadList(file_.c_str(), false), 0);
    ASSERT_EQ(list_.count(), 2);
  }
  std::string file_;
  TVyXOIDsList list_;
};

TEST_F(ObjectListEditor, ModesShowTheirCommands) {
  struct Case {
    bool chooser, allowEdit;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.chooser) + std::to_string(c.allowEdit));
    TEditObjListForm form(&list_, c.chooser, c.allowEdit);
    TCAdvancedListView* view = form.listView();
    ASSERT_EQ(view->Count(), 2);
    EXPECT_EQ(view->Item(0).caption, "1.3.6.1.4.1.99871.5.1");
    EXPECT_EQ(view->Item(0).subItems, QStringList({"edAlpha", "Editor Alpha", view->Item(0).subItems.value(2)}));
    EXPECT_EQ(form.actOK->isVisible(), c.chooser);
    EXPECT_EQ(form.actCancel->isVisible(), c.chooser);
    EXPECT_EQ(form.actCreate->isVisible(), c.allowEdit);
    EXPECT_EQ(form.actSetPfx->isVisible(), c.allowEdit);
    EXPECT_TRUE(form.actFind->isEnabled());
    // Nothing selected: neither choosing nor changing one object.
    EXPECT_FALSE(form.actOK->isEnabled());
    EXPECT_FALSE(form.actEdit->isEnabled());
    EXPECT_FALSE(form.actDelete->isEnabled());
    view->SetSelected(1, true);
    EXPECT_EQ(form.actOK->isEnabled(), c.chooser);
    EXPECT_EQ(form.actEdit->isEnabled(), c.allowEdit);
    EXPECT_EQ(form.actDelete->isEnabled(), c.allowEdit);
  }
}

TEST_F(ObjectListEditor, ChoosingGivesTheExtensionFormat) {
  TEditObjListForm form(&list_, true, false);
  form.listView()->SetSelected(0, true);
  form.actOK->trigger();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.chosenFormat(), list_.findByShortName("edAlpha")->getExtensionFormat());
  EXPECT_EQ(form.chosenFormat().substr(0, 8), "!edAlpha");
}

TEST_F(ObjectListEditor, DeleteAsksFirst) {
  TEditObjListForm form(&list_, false, true);
  for (int answer : {mrNo, mrYes}) {
    form.listView()->SetSelected(0, true);
    QString asked;
    guitest::onNextModal([&asked, answer](QWidget* w) {
      if (auto* label = w->findChild<QLabel*>("txt1")) asked = label->text();
      static_cast<QDialog*>(w)->done(answer);
    });
    form.actDelete->trigger();
    EXPECT_EQ(asked, QString::fromUtf8("Удалить объект edAlpha (Editor Alpha), oid: 1.3.6.1.4.1.99871.5.1?"));
    EXPECT_EQ(form.listView()->Count(), answer == mrYes ? 1 : 2);
  }
  TVyXOIDsList reread;
  ASSERT_EQ(reread.loadList(file_.c_str(), false), 0);
  EXPECT_EQ(reread.findByShortName("edAlpha"), nullptr);
  EXPECT_NE(reread.findByShortName("edGamma"), nullptr);
}

// A new object gets the first free OID below the base, is registered and saved.
TEST_F(ObjectListEditor, CreateAddsTheObject) {
  TEditObjListForm form(&list_, false, true);
  QString offeredOid;
  guitest::onModalOf("TEditObjectForm", [&offeredOid](QWidget* w) {
    auto* editor = static_cast<TEditObjectForm*>(w);
    offeredOid = QString::fromUtf8(editor->oidEdit()->getTextValue().c_str());
    editor->shortNameEdit()->setEditText("edBeta");
    editor->longNameEdit()->setEditText("Editor Beta");
    editor->okButton()->click();
  });
  form.actCreate->trigger();
  EXPECT_EQ(offeredOid, "1.3.6.1.4.1.99871.5.2");
  ASSERT_EQ(form.listView()->Count(), 3);
  EXPECT_EQ(form.listView()->Item(2).subItems.value(0), "edBeta");
  TVyXOIDNode* beta = list_.findByShortName("edBeta");
  ASSERT_NE(beta, nullptr);
  EXPECT_NE(beta->nid(), 0);
  TVyXOIDsList reread;
  ASSERT_EQ(reread.loadList(file_.c_str(), false), 0);
  EXPECT_NE(reread.findByOID("1.3.6.1.4.1.99871.5.2"), nullptr);
}

// The shared list without a base OID asks for one first; cancelling fails
// the preparation and shows no list.
TEST_F(ObjectListEditor, SharedListNeedsABaseOid) {
  TVyXOIDsList& shared = editorObjectList();
  const std::string file = file_ + ".shared";
  std::ofstream(file) << "<objects><edDelta ln=\"Editor Delta\" oid=\"1.3.6.1.4.1.99871.6.1\"/></objects>\n";
  ASSERT_EQ(shared.loadList(file.c_str(), false), 0);
  guitest::onModalOf("TEditBaseOIDForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  std::string format;
  EXPECT_FALSE(selectObject(&format, false));
  guitest::onModalOf("TEditBaseOIDForm", [](QWidget* w) {
    auto* editor = static_cast<TEditBaseOIDForm*>(w);
    editor->oidEdit()->setTextValue("1.3.6.1.4.1.99871.6");
    editor->okButton()->click();
  });
  guitest::onModalOf("TEditObjListForm", [](QWidget* w) {
    auto* lists = static_cast<TEditObjListForm*>(w);
    lists->listView()->SetSelected(0, true);
    lists->actOK->trigger();
  });
  EXPECT_TRUE(selectObject(&format, false));
  EXPECT_EQ(format.find("edDelta"), 0u);
  EXPECT_EQ(shared.getBaseOID().value_or(""), "1.3.6.1.4.1.99871.6");
}

}  // namespace
