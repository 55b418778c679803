// The main window opens and closes on an offscreen display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "ctxviewer/app/TVyXViewCtxForm.h"

TEST(MainWindow, OpensAndClosesOffscreen) {
  // The test binary's one application (tests/ctxviewer/gui_test_env.cpp).
  ASSERT_NE(QApplication::instance(), nullptr);
  TVyXViewCtxForm window;
  window.show();
  EXPECT_TRUE(window.isVisible());
  QTimer::singleShot(0, &window, &QWidget::close);
  QTimer::singleShot(100, qApp, &QApplication::quit);
  qApp->exec();
  EXPECT_FALSE(window.isVisible());
}
