// The program's settings dialog: HSM module, autolock, the CA service
// (address, time-out, protocol, sending requests, service-file updates at
// start), the update settings, the DSTU 7564 hash choice, and the
// time-service page.
#pragma once

#include "ctxviewer/config/TVyXBaseConfigForm.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class TCCtxViewerConfig;
class TCNumberEdit;
class TCSNTPCfgFrame;
class TRadioGroup;

class TVyXCViewerConfigForm : public TVyXBaseConfigForm {
  Q_OBJECT
 public:
  explicit TVyXCViewerConfigForm(QWidget* owner = nullptr);

  virtual void storeToSettings(TCCtxViewerConfig& settings);
  virtual void loadFromSettings(TCCtxViewerConfig& settings);
  // The time-service entries are checked; the HSM address may stay empty.
  bool validateInput() override;
  void readForm(TVyXCABaseConfig& settings) override;
  void writeForm(TVyXCABaseConfig& settings) override;

  void btn8Click();
  void chedt1Change();
  void rdgrp1Click();

  QWidget* parametersPage() const { return ts1; }
  QWidget* timePage() const { return ts2; }
  TCSNTPCfgFrame* sntpFrame() const { return sntpFrame_; }
  QSpinBox* autolockEdit() const { return ud2; }
  THistoryEdit* caAddressEdit() const { return chedt1; }
  TCNumberEdit* timeoutEdit() const { return nedt4; }
  TRadioGroup* protocolGroup() const { return rdgrp1; }
  // The CA service's group, titled with the protocol chosen in it.
  QGroupBox* serviceGroup() const { return grp2; }
  QCheckBox* sendRequestsBox() const { return chk1; }
  QCheckBox* updateServiceFilesBox() const { return chk2; }
  QPushButton* updateSettingsButton() const { return btn8; }
  TRadioGroup* hashGroup() const { return rg1; }
  QLabel* caAddressLabel() const { return lbl30; }
  QLabel* timeoutLabel() const { return lbl31; }
  // The full address of the CA service the settings reach, in the chosen protocol.
  QLabel* usedAddressLabel() const { return lblUsed; }

 private:
  void showUsedAddress();
  QWidget* ts1;
  QWidget* ts2;
  QLabel* lbl1;
  QLabel* lbl3;
  QSpinBox* ud2;
  QLabel* lbl2;
  QGroupBox* grp2;
  QLabel* lbl30;
  THistoryEdit* chedt1;
  QLabel* lbl31;
  QLabel* lblUsed;
  TCNumberEdit* nedt4;
  TRadioGroup* rdgrp1;
  QCheckBox* chk1;
  QCheckBox* chk2;
  QPushButton* btn8;
  TRadioGroup* rg1;
  TCSNTPCfgFrame* sntpFrame_;
};

// The "Настройки" action: fills the dialog from the program settings, shows
// it and, on OK, stores and saves them; true when saved.
bool runViewerSettingsDialog(QWidget* owner = nullptr);
