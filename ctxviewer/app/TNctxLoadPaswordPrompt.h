// The password prompt that opening and saving a container go through: the
// container location frame and, unless the caller needs none, a password
// edit with a keyboard-layout indicator. Beside it: the loading operation of
// the container view, the device progress window of media operations, and
// the password callback that answers with the default start password.
//
// Passwords leave the prompt whole, as UTF-8 in a secret; a password of an
// existing container is never cut.
#pragma once

#include <QDialog>
#include <cstddef>
#include <cstdint>

#include "core/common/result_codes.h"
#include "rtl/TCString.h"
#include "rtl/secret.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TCtxPtromptFrame;
class TVyX509Csp;

// Prompt mode bits: save mode (the location frame checks the target; a given
// password fills the edit), and no password asked.
inline constexpr uint32_t kPromptSave = 1;
inline constexpr uint32_t kPromptNoPassword = 2;
// Password policy of the program.
inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxPasswordLength = 32;
// A password buffer: 32 characters of UTF-8 and the terminating zero.
inline constexpr int kCtxPasswordBufferSize = kMaxPasswordLength * 4 + 1;
// The most characters the prompt's password edit takes (Qt's own bound of an edit).
inline constexpr int kPasswordEditCapacity = 32767;

class TNctxLoadPaswordPrompt : public QDialog {
  Q_OBJECT
 public:
  explicit TNctxLoadPaswordPrompt(const QString& title, QWidget* owner = nullptr);
  ~TNctxLoadPaswordPrompt() override;

  TCtxPtromptFrame* frame() const { return frame_; }
  QLineEdit* passwordEdit() const { return PasswordEdit; }
  QPushButton* okButton() const { return Button1; }
  QPushButton* cancelButton() const { return Button2; }
  QLabel* layoutIndicator() const { return pnl2; }
  QTimer* timer() const { return Timer1; }
  uint32_t mode() const { return mode_; }
  void setMode(uint32_t mode) { mode_ = mode; }
  void setHistoryText(const TCString& text) { historyText_ = text; }
  const TCString& historyText() const { return historyText_; }

  void showPasswordEdit(bool show);
  void PasswordEditChange();
  void Timer1Timer();
  void Button1Click();
  // Ctrl+Alt+2: the other of the two most recent paths.
  void togglePathHistory();
  // The password as UTF-8.
  TCSecret passwordUtf8() const;
  // The password edit takes the focus when the prompt shows (the container is named already).
  void focusPasswordOnShow() { focusPasswordOnShow_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  static bool isToggleKey(QEvent* event);

  QLabel* Label1;
  QLabel* Image1;
  QWidget* pnl1;
  QLineEdit* PasswordEdit;
  QPushButton* Button1;
  QPushButton* Button2;
  QLabel* pnl2;
  QTimer* Timer1;
  TCtxPtromptFrame* frame_;
  uint32_t mode_ = 0;
  TCString historyText_;
  int minPasswordLength_ = kMinPasswordLength;
  bool focusPasswordOnShow_ = false;
};

// Runs the prompt; true when the user accepted. nameOut gets the container
// name; *password (null: none asked) the whole password; in save mode its
// value fills the edit.
bool runPrompt(const QString& title, TCString& nameOut, TCSecret* password, uint32_t mode, const char* historyText,
               void* deviceData);
// The same with a buffer of bufferSize bytes (may be null), which gets the
// whole characters of the password that fit.
bool runPrompt(const QString& title, TCString& nameOut, char* passwordBuffer, int bufferSize, uint32_t mode,
               const char* historyText, void* deviceData);
// Prompts for a container and loads it into the CSP; the load's result code,
// vyrc::kCancelled when the prompt was cancelled. Errors are shown once.
// *passwordOut (may be null) keeps the whole password that was tried.
uint32_t loadContainer(const char* name, TVyX509Csp* csp, uint32_t mode, TCSecret* passwordOut,
                       const char* historyText);
// The same keeping the password in a buffer of the caller (bufferSize bytes).
uint32_t loadContainer(const char* name, TVyX509Csp* csp, uint32_t mode, char* passwordBuffer,
                       const char* historyText, int bufferSize);
// The same with the caller's password array (its size is the array's).
template <size_t N>
uint32_t loadContainer(const char* name, TVyX509Csp* csp, uint32_t mode, char (&passwordBuffer)[N],
                       const char* historyText) {
  static_assert(N >= 2, "a password buffer holds at least one byte and the zero");
  return loadContainer(name, csp, mode, static_cast<char*>(passwordBuffer), historyText, static_cast<int>(N));
}
// The same with the loader's own buffer, wiped after the load.
inline uint32_t loadContainer(const char* name, TVyX509Csp* csp, uint32_t mode, std::nullptr_t,
                              const char* historyText) {
  return loadContainer(name, csp, mode, static_cast<TCSecret*>(nullptr), historyText);
}
// The API library's password callback: the default start password.
bool defaultPasswordCallback(void* context, char* buffer, int capacity);
// The device progress window (one, made on the first message).
void showDeviceProgress(const char* text, void* user);
void hideDeviceProgress(void* user);
QWidget* deviceProgressWindow();
// The program's password policy: lengths 8-32, the default start password
// from the settings, no test password. Runs at start (static initialiser).
void installPasswordPolicy();
