// The operation log view: the lines one action caused, coloured by kind, with
// an information, error or question picture and one or two buttons.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;
class TCLogGrabber;

// Options of showGrabbedLines.
enum : unsigned { kLogViewQuestion = 2, kLogViewError = 4, kLogViewTwoButtons = 8 };

class TLogGrabViewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLogGrabViewForm(QWidget* owner = nullptr);
  // Fills the view from the grabbed lines; see showGrabbedLines.
  void setup(const TCLogGrabber& grabber, unsigned options, const char* caption, const char* question);

  // 1 question, 2 information, 3 error; 0 when none is shown.
  int shownPicture() const;
  QPushButton* yesButton() const { return btn1_; }
  QPushButton* noButton() const { return btn2_; }
  QTextEdit* lines() const { return re1_; }
  QLabel* questionLabel() const { return lbl2_; }
  const QString& text() const { return text_; }
  void reject() override { done(2); }

 private:
  void fitSize();
  QWidget* panel1_;
  QWidget* pnl1_;
  QLabel* img_[3];
  QTextEdit* re1_;
  QLabel* lbl2_;
  QPushButton* btn1_;
  QPushButton* btn2_;
  QString text_;
};

// Shows the grabbed lines modally: 1 at once (nothing shown) for an empty
// grabber; else the modal result (6 for "Да" with two buttons, 2 otherwise).
int showGrabbedLines(const TCLogGrabber& grabber, unsigned options, const char* caption = nullptr,
                     const char* question = nullptr);
