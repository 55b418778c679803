// The diagnostics dialog of the event view: the runtime's debug-output
// categories and where diagnostics go (screen, log file).
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class TCFlagsBox;
class TCheckBoxes;

class TEvDiagDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TEvDiagDialog(QWidget* owner = nullptr);

  QLabel* lbl1;
  TCFlagsBox* cflgsbx1;     // one entry per debug-output category
  TCheckBoxes* chckbxs1;    // bit 0 on screen, bit 1 to the log file
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* btn1;

  uint64_t mask() const;
  void setMask(uint64_t mask);
  unsigned flags() const;
  void setFlags(unsigned flags);
  // "Сброс": no category, no output.
  void btn1Click();
};
