#include "ctxviewer/gui_test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace guitest {
namespace {

std::string makeRoot() {
  char tmpl[] = "/tmp/vy_guitest_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  std::string root = dir ? dir : "/tmp";
  for (const char* sub : {"home", "config", "state", "data"}) mkdir((root + "/" + sub).c_str(), 0700);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

std::string saveScreenshot(QWidget* w, const std::string& name) {
  QDir().mkpath(VY_TEST_BIN_DIR "/../test-artefacts");
  std::string path = std::string(VY_TEST_BIN_DIR) + "/../test-artefacts/" + name + ".png";
  w->grab().save(QString::fromStdString(path));
  return path;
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
