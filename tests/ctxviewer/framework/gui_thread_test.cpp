// The GUI thread rule: work on a worker thread gets its answers from the GUI
// thread while that thread's event loop runs, and a widget made anywhere
// else ends the process with a message saying so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <thread>

#include "ctxviewer/framework/gui_thread.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// Runs work on a worker thread while the GUI thread runs an event loop.
void runOnWorker(const std::function<void()>& work) {
  QEventLoop loop;
  std::thread worker([&] {
    work();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
}

TEST(GuiThread, WorkerCallsRunOnTheGuiThread) {
  const QThread* gui = QApplication::instance()->thread();
  const QThread* ranOn = nullptr;
  QString text;
  bool voidRan = false;
  runOnWorker([&] {
    text = onGuiThread([&] {
      ranOn = QThread::currentThread();
      QLabel label("made on the GUI thread");  // the check lets it be
      return label.text();
    });
    onGuiThread([&] { voidRan = QThread::currentThread() == gui; });
  });
  EXPECT_EQ(ranOn, gui);
  EXPECT_EQ(text, "made on the GUI thread");
  EXPECT_TRUE(voidRan);
  // On the GUI thread itself the call runs in place.
  EXPECT_EQ(onGuiThread([] { return QThread::currentThread(); }), gui);
}

TEST(GuiThreadDeathTest, WidgetMadeOffTheGuiThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread worker([] { QLabel label("off the GUI thread"); });
        worker.join();
      },
      "A widget is made off the GUI thread");
}

}  // namespace
