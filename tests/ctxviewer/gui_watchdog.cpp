#include "ctxviewer/gui_watchdog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctxviewer/gui_test_env.h"

namespace guitest {
namespace {

constexpr int kDefaultSeconds = 120;
// How long the GUI thread gets to describe its windows once the bound has
// passed (at most the bound itself); a thread that does not run its event
// loop gets no longer.
constexpr int kReportGraceSeconds = 10;
int graceSeconds() { return std::min(kReportGraceSeconds, watchdogSeconds()); }

int readSeconds() {
  const char* text = getenv("VY_TEST_WATCHDOG_SECONDS");
  if (text == nullptr || *text == '\0') return kDefaultSeconds;
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 86400) {
    std::fprintf(stderr, "VY_TEST_WATCHDOG_SECONDS=%s is not a number of seconds: %d taken\n", text, kDefaultSeconds);
    return kDefaultSeconds;
  }
  return static_cast<int>(value);
}

// The modal windows in the order they were shown, from their show and hide
// events (Qt keeps its own list private).
class ModalStack : public QObject {
 public:
  explicit ModalStack(QObject* parent) : QObject(parent) {}
  std::vector<QWidget*> topFirst() const {
    std::vector<QWidget*> out;
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
      if (!it->isNull()) out.push_back(it->data());
    return out;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) return false;
    shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                                [widget](const QPointer<QWidget>& w) { return w.isNull() || w == widget; }),
                 shown_.end());
    if (event->type() == QEvent::Show && widget->windowModality() != Qt::NonModal) shown_.emplace_back(widget);
    return false;
  }

 private:
  std::vector<QPointer<QWidget>> shown_;
};

QPointer<ModalStack>& modalStack() {
  static QPointer<ModalStack> stack;
  return stack;
}

// Follows the modal windows of the application from now on (once per application).
void watchModalWindows() {
  if (qApp == nullptr || !modalStack().isNull()) return;
  modalStack() = new ModalStack(qApp);
  qApp->installEventFilter(modalStack().data());
}

std::string describe(QWidget* w) {
  std::string line = w->metaObject()->className();
  if (!w->objectName().isEmpty()) line += " #" + w->objectName().toStdString();
  line += " \"" + w->windowTitle().toStdString() + "\"";
  line += w->isVisible() ? " shown" : " hidden";
  if (w->windowModality() == Qt::ApplicationModal) line += ", application-modal";
  if (w->windowModality() == Qt::WindowModal) line += ", window-modal";
  if (w == QApplication::activeModalWidget()) line += ", the active modal window";
  return line;
}

// The text a progress window of long work shows.
std::string progressText(QWidget* form) {
  auto* label = form->findChild<QLabel*>("CAnimText");
  return label != nullptr ? label->text().toStdString() : std::string();
}

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    watchModalWindows();
    std::lock_guard<std::mutex> lock(mutex_);
    if (watchdogSeconds() == 0) return;
    test_ = std::string(info.test_suite_name()) + "." + info.name();
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds());
    running_ = true;
    ++generation_;
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
    wake_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    wake_.notify_all();
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!running_) {
        wake_.wait(lock);
        continue;
      }
      const uint64_t generation = generation_;
      if (wake_.wait_until(lock, deadline_, [&] { return stop_ || !running_ || generation_ != generation; }))
        continue;
      const std::string test = test_;
      lock.unlock();
      fire(test);
    }
  }

  // Fails the running test with the state of the program and ends the
  // process: the widgets are read on the GUI thread, which gets a grace to
  // answer; one that does not run its event loop is reported as blocked.
  [[noreturn]] void fire(const std::string& test) {
    const std::string head = "watchdog: " + test + " has not ended after " + std::to_string(watchdogSeconds()) +
                             " s (VY_TEST_WATCHDOG_SECONDS)";
    std::fprintf(stdout, "\n%s; the GUI thread is asked for its windows\n", head.c_str());
    std::fflush(stdout);
    if (qApp != nullptr) {
      QMetaObject::invokeMethod(
          qApp,
          [this, head, test] {
            reporting_ = true;
            ADD_FAILURE() << head << "\n" << windowsReport() << waitingHooksReport();
            exitFailed(test);
          },
          Qt::QueuedConnection);
    }
    // A report begun gets a second grace to end the process itself.
    for (int grace = 0; grace < (reporting_ ? 2 : 1); ++grace) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds());
      while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (reporting_)
      ADD_FAILURE() << head << "\nthe GUI thread began to describe its windows and has not ended";
    else
      ADD_FAILURE() << head << "\nthe GUI thread has not run its event loop for " << graceSeconds()
                    << " s more: it is blocked outside any event loop (its windows cannot be read)";
    exitFailed(test);
  }

  [[noreturn]] static void exitFailed(const std::string& test) {
    std::fprintf(stdout, "[  FAILED  ] %s (stopped by the watchdog)\n", test.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  std::string test_;
  std::chrono::steady_clock::time_point deadline_;
  uint64_t generation_ = 0;
  bool running_ = false;
  bool stop_ = false;
  std::atomic<bool> reporting_{false};
};

const bool watchdogRegistered = (::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog), true);

}  // namespace

int watchdogSeconds() {
  static const int seconds = readSeconds();
  return seconds;
}

std::string windowsReport() {
  std::string out = "top-level widgets:\n";
  std::vector<QWidget*> progress;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Hidden windows without a title are Qt's own (tool tips, menus not shown).
    if (!w->isVisible() && w->windowTitle().isEmpty()) continue;
    out += "  " + describe(w) + "\n";
    if (w->isVisible() && w->inherits("TCProgressForm")) progress.push_back(w);
  }
  out += "modal stack, top first:\n";
  const std::vector<QWidget*> stack = modalStack().isNull() ? std::vector<QWidget*>() : modalStack()->topFirst();
  if (stack.empty()) out += "  (none)\n";
  for (QWidget* w : stack) out += "  " + describe(w) + "\n";
  out += "long work running:\n";
  if (progress.empty()) out += "  (none under a progress window)\n";
  for (QWidget* w : progress) out += "  \"" + progressText(w) + "\" (" + describe(w) + ")\n";
  return out;
}

}  // namespace guitest
