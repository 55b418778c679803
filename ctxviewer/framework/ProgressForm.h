// The borderless progress window: a picture, a word-wrapped status text that
// can be saved and restored, an optional progress bar and a Cancel button.
// showProgress may be called from any thread: it posts to the GUI thread and
// never runs the event loop itself; after Cancel (button or Esc) it answers
// false.
#pragma once

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

// Flags of showProgress.
enum : int {
  pfShowText = 0x01,
  pfPosition = 0x02,
  pfMaximum = 0x04,
  pfSaveText = 0x10,
  pfRestoreText = 0x20,
  pfHideBar = 0x40,
};

class TCProgressForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCProgressForm(QWidget* owner = nullptr);

  QLabel* textLabel() const { return CAnimText; }
  QProgressBar* progressBar() const { return ProgressBar1; }
  QPushButton* cancelButton() const { return CancelButton; }
  const QStringList& savedTexts() const { return saved_; }
  bool cancelled() const { return cancelled_.load(); }
  const std::atomic<bool>* cancelFlag() const { return &cancelled_; }
  // Starts a new piece of work: Cancel is forgotten.
  void resetCancel() { cancelled_ = false; }
  // Work that cannot stop half-way shows no Cancel button, and Esc does nothing.
  void setCancellable(bool on);
  bool cancellable() const { return cancellable_; }

  void showText(const char* text);
  void setText(const QString& text);
  void fitText(const QString& text);
  // flags 0 hides the window; see the pf* flags. False once cancelled.
  virtual bool showProgress(const char* text, int position, int maximum, int flags);
  // Esc and the Cancel button.
  void reject() override;

 private:
  void apply(const QString& text, int position, int maximum, int flags);
  QFrame* Panel1;
  QLabel* img1;
  QLabel* CAnimText;
  QProgressBar* ProgressBar1;
  QPushButton* CancelButton;
  QStringList saved_;
  std::atomic<bool> cancelled_{false};
  bool cancellable_ = true;
};

// Runs work on a worker thread while the form is shown (modal to the whole
// program) and the event loop keeps the windows live; returns after the
// worker has been joined. False when the work was cancelled. The work touches
// no widget: its results go back through what it captured, read here on the
// GUI thread after the join; its texts go through showProgress; what it asks
// of the user (messages, the libraries' PIN and password dialogs) is made on
// the GUI thread, which serves those requests from this loop while the
// worker waits (gui_thread.h). Inside the work, workCancelRequested()
// (work_cancel.h) answers the form's Cancel.
bool runWithProgress(TCProgressForm* form, const std::function<void()>& work);

// The form of the work runWithProgress runs now, or null: the work's own
// code (device progress texts) shows its texts there through showProgress.
TCProgressForm* runningProgressForm();

// Long work of the program: a progress window of its own (owned by the
// application, deleted when the work ends) with the text, a Cancel button
// only when the work can be abandoned, the work off the GUI thread. Without
// an application, or called off the GUI thread, the work runs in place.
// False when it was cancelled.
bool runLongWork(const QString& text, bool cancellable, const std::function<void()>& work);
