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

// The watchdog's state lives as long as the process and its thread is
// detached: a process that ends inside a test (exit() in a death test's
// child, which has no such thread) destroys no joinable thread and no
// condition variable that a thread waits on.
struct WatchState {
  std::mutex mutex;
  std::condition_variable wake;
  std::string test;
  std::chrono::steady_clock::time_point deadline;
  uint64_t generation = 0;
  bool started = false;
  bool running = false;
  bool stop = false;
  std::atomic<bool> reporting{false};
};

WatchState& state() {
  static WatchState* const watch = new WatchState;
  return *watch;
}

[[noreturn]] void exitFailed(const std::string& test) {
  std::fprintf(stdout, "[  FAILED  ] %s (stopped by the watchdog)\n", test.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// Fails the running test with the state of the program and ends the
// process: the widgets are read on the GUI thread, which gets a grace to
// answer; one that does not run its event loop is reported as blocked.
[[noreturn]] void fire(const std::string& test) {
  WatchState& watch = state();
  const std::string head = "watchdog: " + test + " has not ended after " + std::to_string(watchdogSeconds()) +
                           " s (VY_TEST_WATCHDOG_SECONDS)";
  std::fprintf(stdout, "\n%s; the GUI thread is asked for its windows\n", head.c_str());
  std::fflush(stdout);
  if (qApp != nullptr) {
    QMetaObject::invokeMethod(
        qApp,
        [&watch, head, test] {
          watch.reporting = true;
          ADD_FAILURE() << head << "\n" << windowsReport() << waitingHooksReport();
          exitFailed(test);
        },
        Qt::QueuedConnection);
  }
  // A report begun gets a second grace to end the process itself.
  for (int grace = 0; grace < (watch.reporting ? 2 : 1); ++grace) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds());
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (watch.reporting)
    ADD_FAILURE() << head << "\nthe GUI thread began to describe its windows and has not ended";
  else
    ADD_FAILURE() << head << "\nthe GUI thread has not run its event loop for " << graceSeconds()
                  << " s more: it is blocked outside any event loop (its windows cannot be read)";
  exitFailed(test);
}

void watchTheRunningTest() {
  WatchState& watch = state();
  std::unique_lock<std::mutex> lock(watch.mutex);
  while (!watch.stop) {
    if (!watch.running) {
      watch.wake.wait(lock);
      continue;
    }
    const uint64_t generation = watch.generation;
    if (watch.wake.wait_until(lock, watch.deadline,
                              [&] { return watch.stop || !watch.running || watch.generation != generation; }))
      continue;
    const std::string test = watch.test;
    lock.unlock();
    fire(test);
  }
}

class Watchdog : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    watchModalWindows();
    if (watchdogSeconds() == 0) return;
    WatchState& watch = state();
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.test = std::string(info.test_suite_name()) + "." + info.name();
    watch.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds());
    watch.running = true;
    ++watch.generation;
    if (!watch.started) {
      watch.started = true;
      std::thread(watchTheRunningTest).detach();
    }
    watch.wake.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    WatchState& watch = state();
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.running = false;
    watch.wake.notify_all();
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    WatchState& watch = state();
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.stop = true;
    watch.wake.notify_all();
  }
};

const bool watchdogRegistered = (::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog), true);

}  // namespace

int watchdogSeconds() {
  static const int seconds = readSeconds();
  return seconds;
}

void watchdogNextStep() {
  if (watchdogSeconds() == 0) return;
  WatchState& watch = state();
  std::lock_guard<std::mutex> lock(watch.mutex);
  if (!watch.running) return;
  watch.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds());
  ++watch.generation;
  watch.wake.notify_all();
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
