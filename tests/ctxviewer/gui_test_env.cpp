#include "ctxviewer/gui_test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QFont>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "rtl/files.h"
#include "rtl/messages.h"

namespace guitest {
namespace {

std::string makeRoot() {
  char tmpl[] = "/tmp/vy_guitest_XXXXXX";
  const char* dir = mkdtemp(tmpl);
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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
  const std::string before = readFile(file);
  TVyShowMessageFunc previous = vySetShowMessageFunc(&captureMessage);
  for (TFileFault fault : faults) {
    g_shown.clear();
    rtlFailNextFileOp(fault);
    EXPECT_FALSE(save()) << "fault " << int(fault);
    EXPECT_NE(g_shown.find(file), std::string::npos) << g_shown;
    EXPECT_EQ(readFile(file), before) << "fault " << int(fault);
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
void pollModal(const char* className, std::function<void(QWidget*)> action, int triesLeft) {
  // Runs once the dialog's event loop has started.
  QTimer::singleShot(triesLeft < 0 ? 0 : 10, [className, action, triesLeft] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && (!className || w->inherits(className))) action(w);
    else if (triesLeft != 0) pollModal(className, action, triesLeft - 1);
  });
}
}  // namespace

void onNextModal(std::function<void(QWidget*)> action) { pollModal(nullptr, std::move(action), -1); }
void onModalOf(const char* className, std::function<void(QWidget*)> action) {
  pollModal(className, std::move(action), 500);
}
}  // namespace guitest
