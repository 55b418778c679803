// The time-service (SNTP) settings frame: time control on or off, the
// server's address, port and the permitted clock difference.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class TCNumberEdit;
class THistoryEdit;
struct TVyXSntpSettings;

class TCSNTPCfgFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TCSNTPCfgFrame(QWidget* owner = nullptr);

  void showSettings(const TVyXSntpSettings& record);
  void takeSettings(TVyXSntpSettings& record) const;
  // True when time control is off or a server is named; otherwise the page
  // is shown, the message appears and the server field takes the focus.
  bool validateSettings(QWidget* page);

  QCheckBox* offBox() const { return chk1; }
  THistoryEdit* serverEdit() const { return hstrydt1; }
  TCNumberEdit* portEdit() const { return nedt1; }
  TCNumberEdit* deltaEdit() const { return nedt2; }

  void chk1Click();

 private:
  QCheckBox* chk1;
  QLabel* lbl1;
  THistoryEdit* hstrydt1;
  QLabel* lbl2;
  TCNumberEdit* nedt1;
  QLabel* lbl3;
  TCNumberEdit* nedt2;
  QLabel* lbl4;
};
