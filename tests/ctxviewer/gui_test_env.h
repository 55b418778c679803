// Shared set-up of the widget tests: an offscreen QApplication with the
// Fusion style and DejaVu Sans, private HOME and XDG folders per test binary,
// and screenshots under the build's test-artefacts folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/files.h"

class QImage;
class QTimer;
class QWidget;

namespace guitest {
// The temporary folder HOME and XDG_* point below.
const std::string& tempRoot();
// Saves the widget's picture as test-artefacts/<name>.png; the file's path.
std::string saveScreenshot(QWidget* w, const std::string& name);
// Saves the widget's picture as a screenshot and compares it with the golden
// image tests/ctxviewer/golden/<name>.png: same size, and at most one pixel
// in a thousand off by more than a little in any channel. With
// VY_UPDATE_GOLDEN=1 the golden image is written instead. A mismatch leaves
// <name>.diff.png (the differing pixels in red) beside the screenshot.
::testing::AssertionResult matchesGolden(QWidget* w, const std::string& name);
// The widget's picture as the screenshots hold it.
QImage grabImage(QWidget* w);
// Injects each of the file faults into one call of save: the call fails, the message display names the file
// and the file keeps its content.
void expectFailedSavesKeepFile(const std::string& file, const std::function<bool()>& save,
                               std::initializer_list<TFileFault> faults);
// Runs a command and returns its standard output; exit status in *status.
std::string runCommand(const std::string& command, int* status = nullptr);
// Hooks on modal dialogs. A hook belongs to the test that armed it: when the
// test ends, a hook still waiting is disarmed, and the test fails unless the
// dialog was optional (the failure names the line that armed the hook). A
// hook waits at most half the watchdog's bound (gui_watchdog.h), long work
// under its progress window included; a required one then fails the test
// with what the program shows, and still answers its dialog should it come.
// Runs the action on the next modal dialog that opens (then returns).
void onNextModal(std::function<void(QWidget*)> action, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
// Runs the action on the next modal dialog of the class (a nested one too);
// gives up after about five seconds of the event loop running without one
// and without long work. A progress window of long work is never taken for
// the dialog (unless the class is "TCProgressForm").
void onModalOf(const char* className, std::function<void(QWidget*)> action, const char* file = __builtin_FILE(),
               int line = __builtin_LINE());
// As onModalOf, for a dialog that may not open (an overwrite question).
void onModalIfAny(const char* className, std::function<void(QWidget*)> action, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE());
// The hooks still waiting, one line each (for the watchdog's report).
std::string waitingHooksReport();
// Ends, with its own life, the hooks armed during it (as the end of a test
// does): for a helper whose hook's action refers to the helper's locals.
class ModalHookScope {
 public:
  ModalHookScope();
  ~ModalHookScope();
  ModalHookScope(const ModalHookScope&) = delete;
  ModalHookScope& operator=(const ModalHookScope&) = delete;

 private:
  uint64_t first_;
};

// Bounds a test that waits on dialogs another thread asks for: from
// `seconds` after it is made, every modal dialog (progress windows aside) is
// rejected as it shows, so work waiting for an answer its hook missed ends
// (the test then fails on what it got) instead of hanging.
class ModalDeadline {
 public:
  explicit ModalDeadline(int seconds);
  ~ModalDeadline();
  ModalDeadline(const ModalDeadline&) = delete;
  ModalDeadline& operator=(const ModalDeadline&) = delete;
  // True once a dialog had to be rejected.
  bool passed() const { return passed_; }

 private:
  std::unique_ptr<QTimer> timer_;
  bool passed_ = false;
};

}  // namespace guitest
