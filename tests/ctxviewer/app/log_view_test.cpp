// The log grabber (every line with its code, the previous hook kept fed and
// given back on every path), the operation log view's picture, buttons and
// colours, and the about box's year line and version rows.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "container_view_fixture.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TNAboutForm.h"
#include "ctxviewer/model/LogGrabber.h"
#include "rtl/log.h"
#include "rtl/modules.h"
#include "tests/support/oracle.h"
#include "tests/support/readelf.h"

namespace {
namespace logviewtest {

std::vector<std::pair<uint32_t, std::string>> g_previousLines;
int previousSink(uint32_t code, const char* text) {
  g_previousLines.emplace_back(code, text);
  return 7;
}

// Installs previousSink for the test and restores the hook found before.
class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_previousLines.clear();
    saved_ = csSetVY_HLogOutFunc(&previousSink);
  }
  void TearDown() override { csSetVY_HLogOutFunc(saved_); }
  TVY_HLogOutFunc saved_ = nullptr;
};

}  // namespace logviewtest
}  // namespace

using logviewtest::LogViewTest;

TEST_F(LogViewTest, GrabberKeepsLinesWithCodesAndFeedsThePreviousHook) {
  {
    TCLogGrabber grabber;
    EXPECT_EQ(csGetHLogOutFunc(), &logGrabberOutFunc);
    VY_HLogText(0x40800001, "first");
    VY_HLogText(0xC0800018, "second");
    ASSERT_EQ(grabber.lines().getCount(), 2);
    EXPECT_STREQ(grabber.lines().textAt(0), "first");
    EXPECT_EQ(static_cast<uint32_t>(grabber.lines().tagAt(1)), 0xC0800018u);
    EXPECT_EQ(logGrabberOutFunc(1, "direct"), 7);   // the previous hook's answer
    grabber.stop(false);
    EXPECT_EQ(csGetHLogOutFunc(), &logviewtest::previousSink);
    VY_HLogText(1, "after stop");
    EXPECT_EQ(grabber.lines().getCount(), 3);       // kept until cleared
    grabber.start(false);
    VY_HLogText(1, "again");
    EXPECT_EQ(grabber.lines().getCount(), 4);
  }
  EXPECT_EQ(csGetHLogOutFunc(), &logviewtest::previousSink);
  EXPECT_EQ(currentLogGrabber(), nullptr);
  ASSERT_EQ(logviewtest::g_previousLines.size(), 5u);
  EXPECT_EQ(logviewtest::g_previousLines[1].second, "second");
  EXPECT_EQ(logGrabberOutFunc(1, "no grabber"), 0);
}

TEST_F(LogViewTest, PreviousHookComesBackOnEveryPath) {
  // An exception through the action that owns the grabber.
  try {
    TCLogGrabber grabber;
    VY_HLogText(1, "before the throw");
    throw std::runtime_error("action failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(csGetHLogOutFunc(), &logviewtest::previousSink);
  // A second grabber takes over from the first; both gone, the hook is back.
  {
    auto first = std::make_unique<TCLogGrabber>();
    TCLogGrabber second;
    EXPECT_FALSE(first->isCurrent());
    VY_HLogText(1, "to the second");
    EXPECT_EQ(first->lines().getCount(), 0);
    EXPECT_EQ(second.lines().getCount(), 1);
    first.reset();
    EXPECT_TRUE(second.isCurrent());
  }
  EXPECT_EQ(csGetHLogOutFunc(), &logviewtest::previousSink);
  // No hook before: none after.
  csSetVY_HLogOutFunc(nullptr);
  { TCLogGrabber grabber; }
  EXPECT_EQ(csGetHLogOutFunc(), nullptr);
}

TEST_F(LogViewTest, PictureButtonsAndResultByOptionsAndLines) {
  struct Case {
    std::vector<uint32_t> codes;
    unsigned options;
    int picture;   // 1 question, 2 information, 3 error
    bool twoButtons;
  } cases[] = {
      {{0x40800001}, 17, 2, false},
      {{0x40800001, 0xC0800002}, 0, 3, false},   // an error as the last line
      {{0xC0800002, 0x40800001}, 0, 2, false},   // an earlier error does not count
      {{0x40800001}, 4, 3, false},
      {{0xC0800002}, 2 | 8, 1, true},
      {{1}, 8, 2, true},
  };
  for (const Case& c : cases) {
    TCLogGrabber grabber;
    for (uint32_t code : c.codes) VY_HLogText(code, "line");
    grabber.stop(false);
    TLogGrabViewForm form;
    form.setup(grabber, c.options, nullptr, nullptr);
    EXPECT_EQ(form.shownPicture(), c.picture) << c.options;
    EXPECT_EQ(!form.yesButton()->isHidden(), c.twoButtons) << c.options;
    EXPECT_EQ(form.noButton()->text(), c.twoButtons ? QString::fromUtf8("Нет") : QString("Ok"));
    EXPECT_TRUE(form.questionLabel()->isHidden());
  }
}

TEST_F(LogViewTest, ViewShowsColouredLinesAndAnswers) {
  TCLogGrabber empty;
  empty.stop(false);
  EXPECT_EQ(showGrabbedLines(empty, 8), 1);   // nothing shown

  TCLogGrabber grabber;
  VY_HLogText(0, "Сервер ответил: запрос принят");
  VY_HLogText(0xC0800019, "Объект не найден");
  VY_HLogText(0, "Обычная строка <b>не жирная</b>");
  grabber.stop(false);
  std::vector<QColor> colours;
  QString question, caption;
  guitest::onModalOf("TLogGrabViewForm", [&](QWidget* w) {
    auto* f = static_cast<TLogGrabViewForm*>(w);
    for (QTextBlock b = f->lines()->document()->begin(); b.isValid(); b = b.next())
      colours.push_back(b.charFormat().foreground().color());
    question = f->questionLabel()->text();
    caption = f->windowTitle();
    EXPECT_TRUE(f->lines()->toPlainText().contains("<b>"));
    EXPECT_GE(f->width(), 485);
    EXPECT_LT(f->height(), f->width() / 2 + 150);
    guitest::saveScreenshot(f, "log_view_question");
    QTest::mouseClick(f->yesButton(), Qt::LeftButton);
  });
  EXPECT_EQ(showGrabbedLines(grabber, 10, "Анализ", "Выполнить сейчас?"), 6);
  ASSERT_EQ(colours.size(), 3u);
  EXPECT_EQ(colours[0], QColor(0, 0, 0x80));
  EXPECT_EQ(colours[1], QColor(0x80, 0, 0));
  EXPECT_EQ(colours[2], QColor(Qt::black));
  EXPECT_EQ(question, QString::fromUtf8("Выполнить сейчас?"));
  EXPECT_EQ(caption, QString::fromUtf8("Анализ"));

  guitest::onModalOf("TLogGrabViewForm", [](QWidget* w) {
    QTest::mouseClick(static_cast<TLogGrabViewForm*>(w)->noButton(), Qt::LeftButton);
  });
  EXPECT_EQ(showGrabbedLines(grabber, 8), 2);
}

TEST(LogViewAbout, YearLine) {
  struct Case {
    int first, current;
    const char* line;
  } cases[] = {{2012, 2012, "2012"}, {2012, 2013, "2012,2013"}, {2012, 2026, "2012-2026"}, {2020, 2022, "2020-2022"}};
  for (const Case& c : cases) EXPECT_EQ(aboutYearLine(c.first, c.current), QString(c.line));
}

namespace {
// The SONAME readelf shows in a library's dynamic section; empty when none.
std::string aboutReadelfSoname(const std::string& file) {
  const std::string out = vytest::ReadelfOutput("-d", file);
  const std::string mark = "Library soname: [";
  const size_t at = out.find(mark);
  if (at == std::string::npos) return {};
  const size_t end = out.find(']', at);
  return out.substr(at + mark.size(), end - at - mark.size());
}
}  // namespace

// The about box names its libraries without version; it shows the file the
// process runs, under its SONAME (the name an installed runtime keeps, where
// no unversioned link exists), whether it is loaded yet or not.
TEST(LogViewAbout, ModuleFilesAreTheVersionedLibraries) {
  VY_NEED_ORACLE(vytest::Oracle::kReadelf);
  for (const char* module : {"libVyX509Core.so", "libVyX509API.so", "libvyx509rtl.so", "libVyX509db.so",
                             "libp11Depot.so"}) {
    const std::string built = std::string(VY_TEST_BIN_DIR "/") + module;
    const std::string soname = aboutReadelfSoname(built);
    ASSERT_FALSE(soname.empty()) << module;
    const QString found = aboutModuleFile(QString::fromUtf8(module));
    EXPECT_EQ(QFileInfo(found).fileName().toStdString(), soname) << module;
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(QString::fromStdString(built)).canonicalFilePath())
        << module;
  }
  EXPECT_EQ(aboutModuleFile("libNoSuchModule.so"), QString());
  // A name that only begins like a library's is not that library.
  EXPECT_EQ(aboutModuleFile("libVyX509"), QString());
}

TEST(LogViewAbout, VersionRowsAndFirstOfApril) {
  namespace fs = std::filesystem;
  const std::string dir = guitest::tempRoot() + "/about";
  fs::create_directories(dir);
  const std::string plain = dir + "/plain.so";
  std::ofstream(plain) << "no version here";
  EXPECT_EQ(fileVersionText(QString::fromStdString(dir + "/missing.so")), QString());
  EXPECT_EQ(fileVersionText(QString::fromStdString(plain)), QString::fromUtf8("Нет данных!"));
  const std::string core = VY_TEST_BIN_DIR "/libVyX509Core.so";
  TCModuleVersionInfo info;
  ASSERT_TRUE(getFileVerInfo(core.c_str(), info));
  EXPECT_EQ(fileVersionText(QString::fromStdString(core)), QString::fromUtf8(info.asString().c_str()));

  const TNAboutModule modules[] = {{"Библиотека криптоядра", "libVyX509Core.so"},
                                   {"Нет такой", "libNoSuchModule.so"},
                                   {nullptr, nullptr}};
  TNAboutForm box;
  box.setup(2012, modules, QDate(2026, 4, 1));
  EXPECT_TRUE(box.animationShown());
  // The 1 April picture runs: its frames follow one another.
  auto* picture = box.findChild<QLabel*>("img2");
  ASSERT_NE(picture, nullptr);
  const QImage firstFrame = picture->pixmap().toImage();
  ASSERT_FALSE(firstFrame.isNull());
  EXPECT_TRUE(QTest::qWaitFor([&] { return picture->pixmap().toImage() != firstFrame; }, 2000));
  EXPECT_EQ(box.yearLabel()->text(), QString::fromUtf8("© 2012-2026"));
  EXPECT_TRUE(box.versionLabel()->text().startsWith("v "));
  EXPECT_TRUE(box.productLabel()->text().endsWith(QString::fromUtf8(" системы криптографической защиты \"Vyrex-X.509\"")));
  // The test program carries a version note of its own build; the missing library adds no row.
  ASSERT_EQ(box.versionList()->topLevelItemCount(), 2);
  EXPECT_EQ(box.versionList()->topLevelItem(1)->text(1), QString::fromUtf8(info.asString().c_str()));
  box.show();
  const int before = box.height();
  QTest::mouseClick(box.versionsButton(), Qt::LeftButton);
  EXPECT_EQ(box.versionsButton()->text(), QString::fromUtf8("<< Версии"));
  EXPECT_GT(box.height(), before);
  guitest::saveScreenshot(&box, "log_view_about_versions");
  QTest::mouseClick(box.versionsButton(), Qt::LeftButton);
  EXPECT_EQ(box.versionsButton()->text(), QString::fromUtf8("Версии >>"));
  box.setup(2012, modules, QDate(2026, 4, 2));
  EXPECT_FALSE(box.animationShown());
  box.close();
}
