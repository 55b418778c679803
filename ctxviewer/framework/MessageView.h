// The program's message form: a picture for the kind of message, the
// word-wrapped text and a row of buttons from a fixed table. Safe to call from
// any thread: the form is shown on the GUI thread and the caller waits.
#pragma once

#include <QDialog>

class QLabel;
class QScrollArea;
class QWidget;

// Message kinds.
enum TMessageKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3 };

// Button bits of a button set and the form's modal results.
enum TMsgButtonBit {
  mbYes = 0, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};
enum TModalResult {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};
constexpr unsigned msgButton(TMsgButtonBit b) { return 1u << b; }

class TMessageViewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMessageViewForm(QWidget* owner = nullptr);
  // Fills the form: picture of the kind, caption, text and buttons.
  void setup(const QString& text, int kind, unsigned buttons, const QString& caption);
  QLabel* textLabel() const { return txt1_; }
  // The close box answers "cancel".
  void reject() override { done(mrCancel); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void fitText(const QString& text);
  void makeButtons(unsigned buttons);
  QWidget* pnl1_;
  QLabel* picture_;
  QScrollArea* scroll_;
  QLabel* txt1_;
  int cancelResult_ = -1;   // the result of Esc; -1 when Esc does nothing
};

int showMessageView(const QString& text, int kind, unsigned buttons, int helpContext = 0);
int showMessageViewEx(const QString& text, int kind, unsigned buttons, const QString& caption);
// The Windows message-box signature and results; the window is ignored.
int messageBoxView(void* window, const char* text, const char* caption, unsigned style);
// The runtime's message display: an error or warning with one OK button.
int messageViewShowMessage(const char* text, int isError);
void installMessageView();
