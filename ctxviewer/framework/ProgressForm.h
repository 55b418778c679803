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
  // Starts a new piece of work: Cancel is forgotten.
  void resetCancel() { cancelled_ = false; }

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
};

// Runs work on a worker thread while the form is shown and the event loop
// keeps the window live; returns after the worker has been joined. False when
// the work was cancelled.
bool runWithProgress(TCProgressForm* form, const std::function<void()>& work);
