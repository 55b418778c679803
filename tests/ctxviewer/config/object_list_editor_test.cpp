// The list editor: rows, the commands each mode shows and enables, its menu
// bar, tool-bar images and the warning image of critical rows, choosing an
// object's extension format, deleting after the question, creating an object
// through the object editor (registered unless the editor is the program's
// main form), and the preparation of the shared list.
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include <fstream>
#include <memory>

#include "core/oid/oid_table.h"
#include "ctxviewer/components/ResImageList.h"
#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/components/TCOIDEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/config/object_editors.h"
#include "ctxviewer/config/object_list.h"
#include "ctxviewer/config/object_list_editor.h"
#include "ctxviewer/framework/MainForm.h"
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

QImage objectListImageOf(const QIcon& icon, QIcon::Mode mode) {
  return icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage objectListImageOf(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// Whether the picture holds, inside the rectangle, a clearly red pixel (the
// warning sign; the row's highlight may tint it).
bool objectListAreaHoldsRed(const QImage& picture, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = picture.valid(x, y) ? picture.pixelColor(x, y) : QColor();
      if (c.isValid() && c.red() > c.green() + 30 && c.red() > c.blue() + 25) return true;
    }
  return false;
}

// Both strips are program resources of sixteen images; every command shows
// its normal image and, under the pointer, its hot one; the menu bar carries
// every command; a critical object's short name shows the warning image.
TEST_F(ObjectListEditor, ToolBarMenusAndCriticalRows) {
  TEditObjListForm form(&list_, true, true);
  ASSERT_EQ(form.images()->Count(), 16);
  ASSERT_EQ(form.hotImages()->Count(), 16);
  EXPECT_EQ(form.images()->resourceName(), "BMP_ObjListEditorToolBar_bl");
  EXPECT_EQ(form.hotImages()->resourceName(), "BMP_ObjListEditorToolBar");
  EXPECT_NE(objectListImageOf(form.images()->image(kObjListImageCritical)),
            objectListImageOf(form.hotImages()->image(kObjListImageCritical)));

  const std::pair<QAction*, int> imageOf[] = {
      {form.actOK, kObjListImageChoose},     {form.actCancel, kObjListImageCancel},
      {form.actCreate, kObjListImageCreate}, {form.actEdit, kObjListImageEdit},
      {form.actDelete, kObjListImageDelete}, {form.actSetPfx, kObjListImagePrefix},
      {form.actFind, kObjListImageFind},     {form.actFindNext, kObjListImageFindNext},
      {form.actFindPrev, kObjListImageFindPrev}};
  QList<QAction*> inMenus;
  for (QAction* menu : form.menuBar()->actions()) inMenus += menu->menu()->actions();
  for (const auto& [action, index] : imageOf) {
    SCOPED_TRACE(action->objectName().toStdString());
    // The strip's transparent ground is masked, so the icon's picture equals
    // the masked image of the list.
    EXPECT_EQ(objectListImageOf(action->icon(), QIcon::Normal), objectListImageOf(form.images()->image(index)));
    EXPECT_EQ(objectListImageOf(action->icon(), QIcon::Active), objectListImageOf(form.hotImages()->image(index)));
    EXPECT_TRUE(form.toolBar()->actions().contains(action));
    EXPECT_TRUE(inMenus.contains(action));
  }
  QStringList menus;
  for (QAction* menu : form.menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, QStringList({QString::fromUtf8("Объект"), QString::fromUtf8("Поиск")}));

  // Row 0 (edAlpha) is critical, row 1 (edGamma) is not.
  TCListRows* rows = form.listView()->rows();
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const auto decoration = [&](int column) { return rows->data(rows->index(row, column), Qt::DecorationRole); };
    EXPECT_TRUE(decoration(0).value<QIcon>().isNull());
    EXPECT_EQ(decoration(1).value<QIcon>().isNull(), row == 1);
    EXPECT_TRUE(decoration(2).value<QIcon>().isNull());
  }
  EXPECT_EQ(objectListImageOf(rows->data(rows->index(0, 1), Qt::DecorationRole).value<QIcon>(), QIcon::Normal),
            objectListImageOf(form.images()->image(kObjListImageCritical)));

  // On the screen: the warning sign in row 0's short-name cell only.
  form.resize(640, 300);
  form.show();
  QApplication::processEvents();
  guitest::saveScreenshot(&form, "object_list_editor");
  const QImage picture = form.listView()->viewport()->grab().toImage();
  TCAdvancedListView* view = form.listView();
  EXPECT_TRUE(objectListAreaHoldsRed(picture, view->visualRect(rows->index(0, 1))));
  EXPECT_FALSE(objectListAreaHoldsRed(picture, view->visualRect(rows->index(1, 1))));
  EXPECT_FALSE(objectListAreaHoldsRed(picture, view->visualRect(rows->index(0, 0))));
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
  EXPECT_EQ(OBJ_txt2nid("1.3.6.1.4.1.99871.5.2"), beta->nid());
  TVyXOIDsList reread;
  ASSERT_EQ(reread.loadList(file_.c_str(), false), 0);
  EXPECT_NE(reread.findByOID("1.3.6.1.4.1.99871.5.2"), nullptr);
}

// As the program's main form the editor keeps a new object in the list and
// its file, but registers nothing: OpenSSL's object table does not know it.
TEST_F(ObjectListEditor, MainFormRegistersNothing) {
  const std::string file = file_ + ".main";
  std::ofstream(file) << "<objects oid=\"1.3.6.1.4.1.99871.7\"/>\n";
  TVyXOIDsList list;
  ASSERT_EQ(list.loadList(file.c_str(), true), 0);
  TEditObjListForm form(&list, false, true);
  setProgramMainForm(&form);
  EXPECT_TRUE(isProgramMainForm(&form));
  guitest::onModalOf("TEditObjectForm", [](QWidget* w) {
    auto* editor = static_cast<TEditObjectForm*>(w);
    editor->shortNameEdit()->setEditText("edMainForm");
    editor->longNameEdit()->setEditText("Editor As Main Form");
    editor->okButton()->click();
  });
  form.actCreate->trigger();
  setProgramMainForm(nullptr);
  ASSERT_EQ(form.listView()->Count(), 1);
  TVyXOIDNode* made = list.findByShortName("edMainForm");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->oid().value_or(""), "1.3.6.1.4.1.99871.7.1");
  EXPECT_EQ(made->nid(), 0);
  EXPECT_EQ(OBJ_txt2nid("1.3.6.1.4.1.99871.7.1"), NID_undef);
  EXPECT_EQ(OBJ_sn2nid("edMainForm"), NID_undef);
  EXPECT_EQ(OID_descrBySN("edMainForm"), nullptr);
  TVyXOIDsList reread;
  ASSERT_EQ(reread.loadList(file.c_str(), false), 0);
  EXPECT_NE(reread.findByShortName("edMainForm"), nullptr);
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
