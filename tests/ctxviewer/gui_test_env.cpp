#include "ctxviewer/gui_test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QFont>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "ctxviewer/framework/gui_thread.h"
#include "ctxviewer/gui_watchdog.h"
#include "rtl/files.h"
#include "rtl/messages.h"
#include "tests/support/file_contents.h"

namespace guitest {
namespace {

// Under TMPDIR, the process's own temporary folder that the test main removes
// when the process ends.
std::string makeRoot() {
  std::string tmpl = ::testing::TempDir() + "vy_guitest_XXXXXX";
  const char* dir = mkdtemp(tmpl.data());
  std::string root = dir ? dir : "/tmp";
  for (const char* sub : {"home", "config", "state", "data", "runtime"}) mkdir((root + "/" + sub).c_str(), 0700);
  // Qt warns on standard error without a runtime folder (death tests read it).
  if (getenv("XDG_RUNTIME_DIR") == nullptr) setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  // Offscreen unless a run on a real X server (Xvfb) asks for its platform.
  const char* platform = getenv("VY_TEST_QPA");
  setenv("QT_QPA_PLATFORM", platform != nullptr && *platform ? platform : "offscreen", 1);
  setenv("LANG", "C.UTF-8", 1);
  return root;
}

// One application for the whole binary, made before any test runs.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    tempRoot();
    static int argc = 1;
    static char name[] = "vy_gui_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    // A widget made off the GUI thread ends the test binary with its message.
    installGuiThreadCheck();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont f("DejaVu Sans", 9);
    QApplication::setFont(f);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

const bool registered = (::testing::AddGlobalTestEnvironment(new GuiEnvironment), true);

// The private folders come before any static initialiser of the program's
// code runs: some read the settings (the password policy's), and the
// settings store keeps the folder it first saw, which must not be the user's.
// After the test main's private home (101), which these folders replace.
__attribute__((constructor(102))) void makeFoldersFirst() { tempRoot(); }

}  // namespace

const std::string& tempRoot() {
  static const std::string root = makeRoot();
  return root;
}

namespace {
std::string artefactPath(const std::string& name) {
  QDir().mkpath(VY_TEST_BIN_DIR "/../test-artefacts");
  // Screenshots of a run on another platform (Xvfb) keep its name in front.
  const char* platform = getenv("VY_TEST_QPA");
  const std::string prefix = platform != nullptr && *platform ? std::string(platform) + "-" : "";
  return std::string(VY_TEST_BIN_DIR) + "/../test-artefacts/" + prefix + name + ".png";
}

constexpr int kChannelTolerance = 24;
constexpr double kOffShare = 0.001;

int channelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}
}  // namespace

QImage grabImage(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

std::string saveScreenshot(QWidget* w, const std::string& name) {
  std::string path = artefactPath(name);
  grabImage(w).save(QString::fromStdString(path));
  return path;
}

::testing::AssertionResult matchesGolden(QWidget* w, const std::string& name) {
  const QImage shot = grabImage(w);
  shot.save(QString::fromStdString(artefactPath(name)));
  const QString golden = QString::fromStdString(std::string(VY_SOURCE_DIR) + "/tests/ctxviewer/golden/" + name + ".png");
  const char* update = getenv("VY_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    QDir().mkpath(QFileInfo(golden).path());
    if (!shot.save(golden)) return ::testing::AssertionFailure() << "cannot write " << golden.toStdString();
    return ::testing::AssertionSuccess();
  }
  QImage expected(golden);
  if (expected.isNull()) return ::testing::AssertionFailure() << "no golden image " << golden.toStdString();
  expected = expected.convertToFormat(QImage::Format_RGB32);
  if (expected.size() != shot.size())
    return ::testing::AssertionFailure() << name << ": size " << shot.width() << "x" << shot.height()
                                         << ", golden " << expected.width() << "x" << expected.height();
  QImage diff(shot.size(), QImage::Format_RGB32);
  diff.fill(Qt::white);
  long off = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (channelDistance(shot.pixel(x, y), expected.pixel(x, y)) > kChannelTolerance) {
        ++off;
        diff.setPixel(x, y, qRgb(255, 0, 0));
      }
  const long allowed = static_cast<long>(kOffShare * shot.width() * shot.height());
  if (off <= allowed) return ::testing::AssertionSuccess();
  diff.save(QString::fromStdString(artefactPath(name + ".diff")));
  return ::testing::AssertionFailure() << name << ": " << off << " pixels differ from the golden image (at most "
                                       << allowed << ")";
}

namespace {
std::string g_shown;
int captureMessage(const char* text, int) {
  g_shown = text ? text : "";
  return 1;
}
}  // namespace

void expectFailedSavesKeepFile(const std::string& file, const std::function<bool()>& save,
                               std::initializer_list<TFileFault> faults) {
  const std::string before = vytest::FileText(file);
  TVyShowMessageFunc previous = vySetShowMessageFunc(&captureMessage);
  for (TFileFault fault : faults) {
    g_shown.clear();
    rtlFailNextFileOp(fault);
    EXPECT_FALSE(save()) << "fault " << int(fault);
    EXPECT_NE(g_shown.find(file), std::string::npos) << g_shown;
    EXPECT_EQ(vytest::FileText(file), before) << "fault " << int(fault);
  }
  vySetShowMessageFunc(previous);
}

std::string runCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

namespace {
// How often onModalOf looks for its dialog while no long work runs: every
// 10 ms of the event loop running, about five seconds.
constexpr int kModalTries = 500;

// The longest a hook waits in all, long work under its progress window
// included: half the watchdog's bound, so that a hook whose dialog never
// comes fails on its own line before the watchdog ends the test.
int modalHookSeconds() {
  const int watchdog = watchdogSeconds();
  return watchdog > 0 ? std::max(1, watchdog / 2) : 60;
}

// A hook waiting for a modal dialog. It belongs to the test that armed it:
// when that test ends, a hook still waiting is disarmed (its action, which may
// refer to the test's locals, never runs later) and, unless the dialog was
// optional, the test fails.
struct ModalHook {
  std::string className;  // empty: any dialog
  std::function<void(QWidget*)> action;
  bool required;
  const char* file;
  int line;
  uint64_t number;  // in the order hooks were armed
  QElapsedTimer armed;
  // The modal dialog up when the hook was armed (in that dialog's own
  // handling, as a rule): the hook waits for a dialog after it, so it passes
  // over this one until it has been hidden.
  QPointer<QWidget> openWhenArmed;
  bool finished = false;
  // Its wait has failed the test; a dialog that comes later is still answered, so that the test ends.
  bool overdue = false;
};

uint64_t g_hooksArmed = 0;

std::vector<std::shared_ptr<ModalHook>>& armedHooks() {
  static std::vector<std::shared_ptr<ModalHook>> hooks;
  return hooks;
}

void finish(const std::shared_ptr<ModalHook>& hook) {
  hook->finished = true;
  auto& hooks = armedHooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

std::string dialogOf(const ModalHook& hook) {
  return hook.className.empty() ? "modal dialog" : "modal dialog of class " + hook.className;
}

// A required hook whose dialog has not come fails the test on the line that
// armed it, with what the program shows instead; an optional one ends.
void giveUp(const std::shared_ptr<ModalHook>& hook, bool outOfTime) {
  if (!hook->required) {
    finish(hook);
    return;
  }
  hook->overdue = true;
  ADD_FAILURE_AT(hook->file, hook->line)
      << "no " << dialogOf(*hook) << " came for this hook within "
      << (outOfTime ? std::to_string(modalHookSeconds()) + " s, long work included"
                    : std::to_string(kModalTries) + " turns of the event loop without long work")
      << "\n" << windowsReport();
}

// Forgets a hook's dialog of the moment it was armed once that dialog hides
// (also when it hides and shows again between two turns of the event loop).
class HideWatch : public QObject {
 public:
  HideWatch(QWidget* dialog, std::weak_ptr<ModalHook> hook) : QObject(dialog), hook_(std::move(hook)) {
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      if (auto hook = hook_.lock()) hook->openWhenArmed = nullptr;
      deleteLater();
    }
    return false;
  }

 private:
  std::weak_ptr<ModalHook> hook_;
};

void pollModal(const std::shared_ptr<ModalHook>& hook, int triesLeft) {
  // Runs once the dialog's event loop has started.
  QTimer::singleShot(triesLeft < 0 ? 0 : 10, [hook, triesLeft] {
    if (hook->finished) return;
    QWidget* w = QApplication::activeModalWidget();
    // Long work runs under its progress window: no dialog to answer, and its
    // time is not the dialog's (up to the hook's bound in all). The window is
    // never taken for another dialog, only for a hook that names it.
    const bool longWork = w && w->inherits("TCProgressForm");
    const bool earlier = w != nullptr && w == hook->openWhenArmed;
    const bool wanted = hook->className.empty()
                            ? !longWork
                            : w && w->inherits(hook->className.c_str()) && (!longWork || hook->className == "TCProgressForm");
    if (w && !earlier && wanted) {
      finish(hook);
      if (hook->overdue)
        std::printf("%s:%d: the %s came after the hook's bound\n", hook->file, hook->line, dialogOf(*hook).c_str());
      hook->action(w);
      return;
    }
    const bool outOfTries = !longWork && triesLeft == 0;
    const bool outOfTime = hook->armed.elapsed() > 1000LL * modalHookSeconds();
    if (!hook->overdue && (outOfTries || outOfTime)) {
      giveUp(hook, outOfTime);
      if (hook->finished) return;
    }
    pollModal(hook, longWork || triesLeft <= 0 ? triesLeft : triesLeft - 1);
  });
}

void arm(const char* className, std::function<void(QWidget*)> action, int tries, bool required, const char* file,
         int line) {
  auto hook = std::make_shared<ModalHook>(
      ModalHook{className ? className : "", std::move(action), required, file, line, g_hooksArmed++, {}, {}});
  hook->armed.start();
  if (QWidget* open = QApplication::activeModalWidget(); open != nullptr && !open->inherits("TCProgressForm")) {
    hook->openWhenArmed = open;
    new HideWatch(open, hook);
  }
  armedHooks().push_back(hook);
  pollModal(hook, tries);
}

// Disarms the hooks armed as number `first` or later that still wait; a
// required one fails the current test (unless its wait has already).
void disarmFrom(uint64_t first) {
  const auto armed = armedHooks();
  for (const auto& hook : armed) {
    if (hook->number < first) continue;
    finish(hook);
    if (hook->required && !hook->overdue)
      ADD_FAILURE_AT(hook->file, hook->line) << "no " << dialogOf(*hook) << " came for this hook";
  }
}

// Disarms, at the end of each test, the hooks it left waiting.
class ModalHookReaper : public ::testing::EmptyTestEventListener {
  // The test is still the current one here: a failure added now is its own.
  void OnTestEnd(const ::testing::TestInfo&) override { disarmFrom(0); }
};

const bool reaperRegistered = (::testing::UnitTest::GetInstance()->listeners().Append(new ModalHookReaper), true);
}  // namespace

std::string waitingHooksReport() {
  std::string out = "modal hooks waiting:\n";
  if (armedHooks().empty()) out += "  (none)\n";
  for (const auto& hook : armedHooks())
    out += "  " + dialogOf(*hook) + ", armed at " + hook->file + ":" + std::to_string(hook->line) + " " +
           std::to_string(hook->armed.elapsed() / 1000) + " s ago" + (hook->overdue ? ", overdue" : "") + "\n";
  return out;
}

ModalHookScope::ModalHookScope() : first_(g_hooksArmed) {}
ModalHookScope::~ModalHookScope() { disarmFrom(first_); }

void onNextModal(std::function<void(QWidget*)> action, const char* file, int line) {
  arm(nullptr, std::move(action), -1, true, file, line);
}
void onModalOf(const char* className, std::function<void(QWidget*)> action, const char* file, int line) {
  arm(className, std::move(action), kModalTries, true, file, line);
}
void onModalIfAny(const char* className, std::function<void(QWidget*)> action, const char* file, int line) {
  arm(className, std::move(action), kModalTries, false, file, line);
}

ModalDeadline::ModalDeadline(int seconds) : timer_(std::make_unique<QTimer>()) {
  const auto start = std::chrono::steady_clock::now();
  timer_->setInterval(100);
  QObject::connect(timer_.get(), &QTimer::timeout, [this, start, seconds] {
    if (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) return;
    QWidget* w = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog == nullptr || w->inherits("TCProgressForm")) return;
    passed_ = true;
    dialog->reject();
  });
  timer_->start();
}

ModalDeadline::~ModalDeadline() = default;

}  // namespace guitest
