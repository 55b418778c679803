// The countdown timer driven tick by tick (no real time involved) and the
// image list cut from a bitmap resource.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>

#include "ctxviewer/components/CInteactiveTimer.h"
#include "ctxviewer/components/ResImageList.h"
#include "ctxviewer/gui_test_env.h"

namespace {

TEST(InteractiveTimer, RemainingTimeTexts) {
  // Zero hours and zero minutes are left out of the text, but the seconds stay even when they are
  // 0. So 3725 = 3600 + 2 * 60 + 5 shows three units, while 3600 shows hours and seconds with no
  // minutes between them.
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {
      {89, "1 мин.29 c\u0435\u043a."},  // the seconds unit starts with a Latin c
      {3725, "1 ч.2 мин.5 c\u0435\u043a."},
      {45, "45 c\u0435\u043a."},
      {3600, "1 ч.0 c\u0435\u043a."},
      {0, "0 c\u0435\u043a."},
  };
  for (const Case& c : cases) EXPECT_EQ(TCInteactiveTimer::remainText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// Timer() is called by hand in place of the timeout. No event loop runs here, so the started timer
// cannot slip in ticks of its own and the counts below are exact.
TEST(InteractiveTimer, PeriodTicksAndRestarts) {
  TCInteactiveTimer timer;
  EXPECT_EQ(timer.interval(), 1000);
  EXPECT_FALSE(timer.isActive());
  std::vector<std::pair<QString, int>> shown;
  int executed = 0;
  timer.SetOnShowRemain([&](QObject*, const QString& text, int n) { shown.emplace_back(text, n); });
  timer.SetOnExecute([&](QObject*) { ++executed; });
  timer.SetPeriod(90);
  EXPECT_TRUE(timer.isActive());
  timer.Timer();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, QString::fromUtf8("1 мин.29 c\u0435\u043a."));
  EXPECT_EQ(shown[0].second, 89);
  // The first tick showed 89, so 88 more bring the shown value down to 1. The 90th tick runs the
  // execute handler instead of showing 0, and the countdown starts again from 90; that is why only
  // 89 texts were shown.
  for (int i = 0; i < 88; ++i) timer.Timer();
  EXPECT_EQ(executed, 0);
  EXPECT_EQ(shown.back().second, 1);
  timer.Timer();
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(timer.remaining(), 90);
  EXPECT_EQ(shown.size(), 89u);
  timer.SetPeriod(0);
  EXPECT_FALSE(timer.isActive());
}

TEST(InteractiveTimer, PauseResumeAndFrozenUnderModalDialog) {
  TCInteactiveTimer timer;
  timer.Pause();
  timer.Resume();
  EXPECT_FALSE(timer.isActive());  // a disabled timer stays disabled
  timer.SetPeriod(10);
  timer.Pause();
  EXPECT_FALSE(timer.isActive());
  timer.Resume();
  EXPECT_TRUE(timer.isActive());
  // dialog.exec() below runs an event loop, in which an active timer could tick by itself.
  // Stopping it keeps the hand-made ticks the only ones; the remaining 10 is kept.
  timer.stop();

  timer.setProperty("OnlyIfIdle", true);
  // Starts at a value the countdown cannot give, so the check after exec() also fails if the
  // callback never ran.
  int during = -1;
  QDialog dialog;
  guitest::onNextModal([&](QWidget* w) {
    for (int i = 0; i < 3; ++i) timer.Timer();
    during = timer.remaining();
    static_cast<QDialog*>(w)->accept();
  });
  dialog.exec();
  EXPECT_EQ(during, 10);
  timer.Timer();
  EXPECT_EQ(timer.remaining(), 9);
  timer.setProperty("OnlyIfIdle", false);
}

TEST(ResImageList, StripFromResourceAndMissingOne) {
  TResImageList list;
  ASSERT_TRUE(list.LoadFromResource("BMP_testStrip"));
  EXPECT_EQ(list.resourceName(), QString("BMP_testStrip"));
  ASSERT_EQ(list.Count(), 3);
  const QColor centres[] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)};
  for (int i = 0; i < 3; ++i) {
    const QImage img = list.image(i).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(img.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(img.pixel(0, 15)), 0) << i;   // the bottom-left colour is transparent
    EXPECT_EQ(qAlpha(img.pixel(15, 0)), 0) << i;
    EXPECT_EQ(img.pixelColor(8, 8), centres[i]) << i;
  }
  EXPECT_FALSE(list.LoadFromResource("BMP_none"));
  EXPECT_EQ(list.Count(), 3);  // unchanged

  TResImageList missing;
  missing.setResourceName("BMP_keyStateImageList");
  missing.Loaded();
  EXPECT_EQ(missing.Count(), 0);
  // Three images 16 pixels wide take 48 pixels of the strip; cut at a width of 24, the same strip
  // gives 48 / 24 = 2 images.
  TResImageList wide;
  wide.setSize(24, 16);
  wide.setResourceName("BMP_testStrip");
  wide.Loaded();
  EXPECT_EQ(wide.Count(), 2);
}

}  // namespace
