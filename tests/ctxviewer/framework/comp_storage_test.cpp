// Stored component state: a form's geometry, window state, properties of
// every stored kind, string lists, list-view columns, component references
// and editor histories written on close and restored into a new form after
// the settings file is read again; the clamps, "-norest", Manual, and a
// failed save that keeps the old file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QScreen>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QTest>
#include <QTreeWidget>

#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/TCItemCollection.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/gui_test_env.h"
#include "tests/support/oracle.h"

// A component with a published property of every stored kind.
class TestPanel : public QWidget {
  Q_OBJECT
 public:
  enum Mode { mdOff, mdSlow, mdFast };
  Q_ENUM(Mode)
  enum Option { opRead = 1, opWrite = 2, opRun = 4 };
  Q_DECLARE_FLAGS(Options, Option)
  Q_FLAG(Options)
  Q_PROPERTY(int Count MEMBER count)
  Q_PROPERTY(uint Mask MEMBER mask)
  Q_PROPERTY(qulonglong Big MEMBER big)
  Q_PROPERTY(QString Caption MEMBER caption)
  Q_PROPERTY(Mode Speed MEMBER speed)
  Q_PROPERTY(Options Rights READ getRights WRITE setRights)
  Q_PROPERTY(bool Busy MEMBER busy)
  Q_PROPERTY(QStringList Lines MEMBER lines)
  Q_PROPERTY(QWidget* Partner MEMBER partner)
  Q_PROPERTY(double Ratio MEMBER ratio)

  using QWidget::QWidget;
  Options getRights() const { return rights; }
  void setRights(Options r) { rights = r; }
  int count = 0;
  uint mask = 0;
  qulonglong big = 0;
  QString caption;
  Mode speed = mdOff;
  Options rights;
  bool busy = false;
  QStringList lines;
  QWidget* partner = nullptr;
  double ratio = 0;
};

// One column of a tree widget's header as a collection item.
class HeaderColumn : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Width READ width WRITE setWidth)
 public:
  HeaderColumn(QHeaderView* header, int index, QObject* parent) : QObject(parent), header_(header), index_(index) {}
  int width() const { return header_->sectionSize(index_); }
  void setWidth(int w) { header_->resizeSection(index_, w); }

 private:
  QHeaderView* header_;
  int index_;
};

class HeaderColumns : public QObject, public TCItemCollection {
  Q_OBJECT
  Q_INTERFACES(TCItemCollection)
 public:
  HeaderColumns(QTreeWidget* view) : QObject(view), view_(view) {}
  int itemCount() const override { return view_->columnCount(); }
  QObject* itemAt(int index) const override {
    while (columns_.size() <= index) columns_ << new HeaderColumn(view_->header(), columns_.size(), const_cast<HeaderColumns*>(this));
    return columns_[index];
  }

 private:
  QTreeWidget* view_;
  mutable QList<HeaderColumn*> columns_;
};

// A list view that publishes its columns.
class TestListView : public QTreeWidget {
  Q_OBJECT
  Q_PROPERTY(QObject* Columns READ columns)
 public:
  TestListView(int columns, QWidget* parent) : QTreeWidget(parent), columns_(new HeaderColumns(this)) {
    setColumnCount(columns);
    header()->setStretchLastSection(false);
  }
  QObject* columns() const { return columns_; }

 private:
  HeaderColumns* columns_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TestPanel::Options)

namespace {

// The main form: an edit with a history, a panel inside a frame, a list view.
struct MainForm {
  QWidget form;
  TCCompStorage* storage;
  QLineEdit* edit;
  TestPanel* panel;
  TestListView* view;
  TCompoundHistoryEdit* host;
  explicit MainForm(int columns = 3) {
    form.setObjectName("MainForm");
    storage = new TCCompStorage(&form);
    storage->setProperty("RegKey", "Software\\Velmar\\CX509");
    storage->setProperty("StorePosition", true);
    storage->setProperty("StoreState", true);
    auto* frame = new QWidget(&form);
    frame->setObjectName("Frame1");
    edit = new QLineEdit(frame);
    edit->setObjectName("Edit1");
    panel = new TestPanel(&form);
    panel->setObjectName("Panel1");
    view = new TestListView(columns, &form);
    view->setObjectName("LogView");
    host = new TCompoundHistoryEdit(&form);
    host->setObjectName("edtHost");
    host->SetSaveHistory(true);
    host->move(0, 200);
    storage->SetStoredProps({"Frame1.Edit1.text", "Panel1.Count", "Panel1.Mask", "Panel1.Big", "Panel1.Caption",
                             "Panel1.Speed", "Panel1.Rights", "Panel1.Busy", "Panel1.Lines",
                             "LogView.Columns:[Width]"});
  }
};

void enterHistory(TCompoundHistoryEdit* edit, const QString& text) {
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &in);
  edit->setText(text);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
}

TEST(CompStorage, FormStateSurvivesARestart) {
  {
    MainForm f;
    f.form.show();
    f.form.move(40, 30);
    f.form.resize(500, 320);
    f.edit->setText(QString::fromUtf8("Київ"));
    f.panel->count = -7;
    f.panel->mask = 0xFFFFFFFFu;
    f.panel->big = 0x100000001ull;  // both halves 1: stored whole
    f.panel->caption = QString();   // an empty value is a value
    f.panel->speed = TestPanel::mdFast;
    f.panel->rights = TestPanel::opRead | TestPanel::opRun;
    f.panel->busy = true;
    f.panel->lines = QStringList{"one", "two", "three"};
    f.view->header()->resizeSection(0, 71);
    f.view->header()->resizeSection(1, 82);
    f.view->header()->resizeSection(2, 93);
    enterHistory(f.host, "ca.example");
    f.form.close();
  }
  TCRegistryStore::instance().reload();
  MainForm g(2);  // one column fewer: only the existing ones are set
  g.panel->caption = "unchanged?";
  g.form.show();
  EXPECT_EQ(g.form.pos(), QPoint(40, 30));
  EXPECT_EQ(g.form.size(), QSize(500, 320));
  EXPECT_EQ(g.edit->text(), QString::fromUtf8("Київ"));
  EXPECT_EQ(g.panel->count, -7);
  EXPECT_EQ(g.panel->mask, 0xFFFFFFFFu);
  EXPECT_EQ(g.panel->big, 0x100000001ull);
  EXPECT_EQ(g.panel->caption, QString());
  EXPECT_EQ(g.panel->speed, TestPanel::mdFast);
  EXPECT_EQ(g.panel->rights, TestPanel::opRead | TestPanel::opRun);
  EXPECT_TRUE(g.panel->busy);
  EXPECT_EQ(g.panel->lines, QStringList({"one", "two", "three"}));
  EXPECT_EQ(g.view->header()->sectionSize(0), 71);
  EXPECT_EQ(g.view->header()->sectionSize(1), 82);
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(g.host, &in);
  EXPECT_EQ(g.host->items(), QStringList({"ca.example"}));
  // The form holds a focused edit (a blinking cursor): pixel probes instead
  // of a golden image. The header's first divider sits at the restored width.
  guitest::saveScreenshot(&g.form, "comp_storage_form");
  QImage header = guitest::grabImage(g.view->header());
  const int y = header.height() / 2;
  // An edge: the pixel differs clearly from the one 8 to its left.
  auto edge = [&header, y](int x) { return std::abs(qGray(header.pixel(x, y)) - qGray(header.pixel(x - 8, y))) > 10; };
  EXPECT_TRUE(edge(70) || edge(71)) << "divider after the first column";
  EXPECT_FALSE(edge(60)) << "inside the first column";

  // The file, read by Python: the values' names and their stored forms.
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  std::string script =
      "python3 -c \"import configparser,sys; c=configparser.RawConfigParser(); c.optionxform=str; "
      "c.read(sys.argv[1]); s=c['Software/Velmar/CX509/MainForm']; "
      "print(s['MainForm.Left'], s['MainForm.Width'], s['MainForm.WindowState'], s['Frame1.Edit1.text'], "
      "s['Panel1.Count'], s['Panel1.Big'], s['Panel1.Speed'], s['Panel1.Rights'], s['Panel1.Busy'], "
      "repr(s['Panel1.Caption'])); l=c['Software/Velmar/CX509/MainForm/Panel1.Lines']; "
      "print(l['Count'], l['str002']); print(c['Software/Velmar/CX509/MainForm/LogView.Columns']['Item002.Width'])\" '" +
      TCRegistryStore::instance().fileName().str() + "'";
  int status = 0;
  std::string out = guitest::runCommand(script, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "dword:40 dword:500 sz:wsNormal sz:Київ dword:4294967289 sz:4294967297 sz:mdFast sz:opRead,opRun "
            "sz:True 'sz:'\n"
            "dword:3 sz:three\n"
            "dword:93\n");
}

namespace {
// A form with panes in splitters, a free panel and a check box: sizes and
// check marks that Qt does not publish under the stored names.
struct PanesForm {
  QWidget form;
  QSplitter* across;
  QWidget* pnl1;
  QSplitter* down;
  QWidget* pnl2;
  QWidget* pnl3;
  QCheckBox* chk1;
  PanesForm() {
    form.setObjectName("PanesForm");
    auto* storage = new TCCompStorage(&form);
    storage->setProperty("RegKey", "Software\\Velmar\\CX509");
    auto* layout = new QVBoxLayout(&form);
    across = new QSplitter(Qt::Horizontal, &form);
    pnl1 = new QWidget(across);
    pnl1->setObjectName("pnl1");
    down = new QSplitter(Qt::Vertical, across);
    pnl2 = new QWidget(down);
    pnl2->setObjectName("pnl2");
    new QWidget(down);
    layout->addWidget(across, 1);
    pnl3 = new QWidget(&form);
    pnl3->setObjectName("pnl3");
    pnl3->setGeometry(0, 0, 50, 20);
    chk1 = new QCheckBox(&form);
    chk1->setObjectName("chk1");
    layout->addWidget(chk1);
    storage->SetStoredProps({"pnl1.Width", "pnl2.Height", "pnl3.Height", "chk1.Checked"});
    form.resize(600, 400);
  }
};
}  // namespace

TEST(CompStorage, PaneSizesAndCheckMarksSurviveARestart) {
  int width1 = 0, height2 = 0;
  {
    PanesForm f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    f.across->setSizes({150, 450});
    f.down->setSizes({90, 260});
    f.pnl3->resize(50, 33);
    f.chk1->setChecked(true);
    width1 = f.pnl1->width();
    height2 = f.pnl2->height();
    f.form.close();
  }
  TCRegistryStore::instance().reload();
  PanesForm g;
  g.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.form));
  EXPECT_EQ(g.pnl1->width(), width1);
  EXPECT_EQ(g.pnl2->height(), height2);
  EXPECT_EQ(g.pnl3->height(), 33);
  EXPECT_TRUE(g.chk1->isChecked());

  // Restored by hand before anything was laid out (as a frame does in its
  // constructor): the pane takes its size when its splitter gets one.
  PanesForm h;
  ASSERT_EQ(h.across->sizes().value(0), 0);
  h.form.findChild<TCCompStorage*>()->setProperty("Manual", true);
  ASSERT_TRUE(h.form.findChild<TCCompStorage*>()->restore());
  h.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.form));
  EXPECT_EQ(h.pnl1->width(), width1);
}

// A stored pane size comes back fitted to the splitter: whatever was stored
// (the whole width, more than the screen, a pixel), every pane keeps at
// least a tenth of the splitter; a size that fits comes back as it was.
// Panes of a splitter never shown store nothing in place of what was stored.
TEST(CompStorage, RestoredPaneSizesLeaveEveryPaneInView) {
  const struct {
    uint32_t stored;
    bool fits;
  } cases[] = {{150, true}, {600, false}, {5000, false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    {
      TRegistry reg;
      ASSERT_TRUE(reg.openKey("Software\\Velmar\\CX509\\PanesForm", true));
      ASSERT_TRUE(reg.writeInteger("pnl1.Width", c.stored));
    }
    PanesForm f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    QApplication::processEvents();
    const QList<int> sizes = f.across->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    ASSERT_GT(total, 500);
    for (int size : sizes) EXPECT_GE(size, total / 10) << sizes[0] << "+" << sizes[1];
    if (c.fits) EXPECT_EQ(sizes[0], static_cast<int>(c.stored));
    f.form.findChild<TCCompStorage*>()->setProperty("Manual", true);
  }
  PanesForm hidden;
  auto* storage = hidden.form.findChild<TCCompStorage*>();
  storage->setProperty("Manual", true);
  ASSERT_TRUE(storage->restore());
  ASSERT_TRUE(storage->store());
  TRegistry reg;
  ASSERT_TRUE(reg.openKey("Software\\Velmar\\CX509\\PanesForm", false));
  uint32_t stored = 0;
  ASSERT_TRUE(reg.readInteger("pnl1.Width", stored));
  EXPECT_EQ(stored, 1u) << "the size last stored";
}

// Values written straight into the store, then restored into a form.
TEST(CompStorage, RestoreRulesAndClamps) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  struct Case {
    int left, top, width, height;
    QRect expected;
  } cases[] = {
      {-300, 20, 300, 200, {1, 20, 300, 200}},
      {30, 40, 0, -5, {30, 40, 600, 400}},
      {screen.width(), screen.height() - 9, 100, 100, {1, 1, 100, 100}},
      {2, 3, screen.width() + 50, screen.height() + 50, {2, 3, screen.width() - 10, screen.height() - 55}},
  };
  for (const Case& c : cases) {
    TRegistry reg;
    ASSERT_TRUE(reg.openKey("Software\\Velmar\\Clamped", true));
    reg.writeInteger("Clamped.Left", static_cast<uint32_t>(c.left));
    reg.writeInteger("Clamped.Top", static_cast<uint32_t>(c.top));
    reg.writeInteger("Clamped.Width", static_cast<uint32_t>(c.width));
    reg.writeInteger("Clamped.Height", static_cast<uint32_t>(c.height));
    QWidget form;
    form.setObjectName("Clamped");
    auto* storage = new TCCompStorage(&form);
    storage->setProperty("StorePosition", true);
    EXPECT_EQ(storage->formKeyPath(), QString("Software\\Velmar\\Clamped"));
    form.show();
    EXPECT_EQ(QRect(form.pos(), form.size()), c.expected) << c.left << "," << c.top;
    storage->setProperty("Manual", true);  // nothing stored on close
  }
}

TEST(CompStorage, KeysStringListsReferencesAndOldValues) {
  QWidget form;
  form.setObjectName("MainForm");
  auto* storage = new TCCompStorage(&form);
  storage->setProperty("RegKey", "");
  EXPECT_EQ(storage->formKeyPath(), QString("MainForm"));
  storage->setProperty("ValueName", "Other");
  EXPECT_EQ(storage->formKeyPath(), QString("Other"));
  storage->setProperty("ValueName", TCCompStorage::kFormNameMarker);
  storage->setProperty("Manual", true);
  auto* panel = new TestPanel(&form);
  panel->setObjectName("Panel1");
  auto* local = new QPushButton(&form);
  local->setObjectName("Local1");

  // A shorter list later: its count wins, the older third line stays.
  panel->lines = QStringList{"a", "b", "c"};
  ASSERT_TRUE(storage->saveComponentProperty("Panel1.Lines"));
  panel->lines = QStringList{"x", "y"};
  ASSERT_TRUE(storage->saveComponentProperty("Panel1.Lines"));
  TRegistry reg;
  ASSERT_TRUE(reg.openKeyReadOnly("MainForm\\Panel1.Lines"));
  TCString third;
  EXPECT_TRUE(reg.readString("str002", third));
  EXPECT_EQ(third, TCString("c"));
  panel->lines.clear();
  EXPECT_TRUE(storage->loadComponentProperty("Panel1.Lines"));
  EXPECT_EQ(panel->lines, QStringList({"x", "y"}));

  // A reference to a component of another form, restored while it exists.
  auto* form2 = new QWidget;
  form2->setObjectName("Form2");
  auto* button = new QPushButton(form2);
  button->setObjectName("Button1");
  panel->partner = button;
  ASSERT_TRUE(storage->saveComponentProperty("Panel1.Partner"));
  EXPECT_EQ(storage->loadString("Panel1.Partner", ""), QString("Form2.Button1"));
  panel->partner = local;
  EXPECT_TRUE(storage->loadComponentProperty("Panel1.Partner"));
  EXPECT_EQ(panel->partner, button);
  ASSERT_TRUE(storage->saveComponentProperty("Panel1.Partner"));
  delete form2;
  panel->partner = local;
  EXPECT_FALSE(storage->loadComponentProperty("Panel1.Partner"));
  EXPECT_EQ(panel->partner, local);
  // One on the same form is stored by its name alone.
  ASSERT_TRUE(storage->saveComponentProperty("Panel1.Partner"));
  EXPECT_EQ(storage->loadString("Panel1.Partner", ""), QString("Local1"));

  // A path through a missing component, a kind that is not stored, a bad name.
  EXPECT_FALSE(storage->saveComponentProperty("Gone.Count"));
  EXPECT_FALSE(storage->saveComponentProperty("Panel1.Ratio"));
  EXPECT_TRUE(storage->saveString("fast", "Panel1.Speed"));
  EXPECT_FALSE(storage->loadComponentProperty("Panel1.Speed"));
  EXPECT_EQ(panel->speed, TestPanel::mdOff);

  // A 64-bit value stored by a 32-bit version still reads.
  EXPECT_TRUE(storage->saveInt(0xFFFFFFFEu, "Panel1.Big"));
  EXPECT_TRUE(storage->loadComponentProperty("Panel1.Big"));
  EXPECT_EQ(panel->big, 0xFFFFFFFEull);
  EXPECT_EQ(storage->loadInt("Panel1.Missing", 17u), 17u);
}

TEST(CompStorage, ManualStoresNothingOnClose) {
  QWidget form;
  form.setObjectName("ManualForm");
  auto* storage = new TCCompStorage(&form);
  storage->setProperty("StorePosition", true);
  storage->setProperty("Manual", true);
  form.show();
  form.close();
  EXPECT_FALSE(TRegistry().keyExists("Software\\Velmar\\ManualForm"));
  EXPECT_FALSE(storage->restore());  // nothing was ever stored
  EXPECT_TRUE(storage->store());
  EXPECT_TRUE(TRegistry().keyExists("Software\\Velmar\\ManualForm"));
}

// The switch holds for the rest of the process, so the case runs in a child.
TEST(CompStorageDeathTest, NoRestoreSwitchStillStores) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        TRegistry reg;
        reg.openKey("Software\\Velmar\\NoRest", true);
        reg.writeInteger("NoRest.Left", 77);
        cstNoRestoreComponens();
        QWidget form;
        form.setObjectName("NoRest");
        auto* storage = new TCCompStorage(&form);
        storage->setProperty("StorePosition", true);
        form.move(12, 13);
        form.show();
        bool untouched = form.x() == 12 && storage->restore();
        form.close();
        uint32_t left = 0;
        bool stored = reg.readInteger("NoRest.Left", left) && left == 12;
        std::exit(untouched && stored ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CompStorage, FailedSaveIsReportedAndKeepsTheOldFile) {
  QWidget form;
  form.setObjectName("Faulty");
  auto* storage = new TCCompStorage(&form);
  storage->setProperty("StorePosition", true);
  storage->setProperty("Manual", true);
  form.resize(300, 200);
  ASSERT_TRUE(storage->store());
  form.resize(310, 210);
  guitest::expectFailedSavesKeepFile(TCRegistryStore::instance().fileName().str(), [storage] { return storage->store(); },
                                     {TFileFault::Write, TFileFault::Rename});
}

}  // namespace

#include "comp_storage_test.moc"
