// The main window opens and closes on an offscreen display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "ctxviewer/app/TVyXViewCtxForm.h"

TEST(MainWindow, OpensAndClosesOffscreen) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "test_ctxviewer_app";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TVyXViewCtxForm window;
  window.show();
  EXPECT_TRUE(window.isVisible());
  QTimer::singleShot(0, &window, &QWidget::close);
  QTimer::singleShot(100, &app, &QApplication::quit);
  app.exec();
  EXPECT_FALSE(window.isVisible());
}
