// The update settings dialog and its frame: when updates are checked (at
// start, on the operator's command), the update server, the check period and
// the proxy. Beside them: the registry of property-frame constructors.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

#include "ctxviewer/config/update_config.h"
#include "rtl/TCString.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class THistoryEdit;

class TEditUpdateParsFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TEditUpdateParsFrm(QWidget* owner = nullptr);

  // Reads the settings and shows them; true (what is missing takes its default).
  bool loadFrame();
  // The check-box rule: "at start" implies "on command"; the other controls
  // are enabled exactly when a box is checked.
  void applyCheckRule();
  // Takes the shown values; false (nothing saved) when an enabled address is
  // empty: its page is shown and the message appears.
  bool saveFrame();

  TCUpdationConfig& settings() { return settings_; }
  QCheckBox* startBox() const { return chkStart; }
  QCheckBox* commandBox() const { return chkCommand; }
  THistoryEdit* addressEdit() const { return edtHref; }
  QSpinBox* periodEdit() const { return udPeriod; }
  THistoryEdit* proxyEdit() const { return edtProxy; }
  QLineEdit* proxyUserEdit() const { return edtUser; }
  QLineEdit* proxyPasswordEdit() const { return edtPassword; }

 private:
  TCUpdationConfig settings_;
  QGroupBox* grpCheck;
  QCheckBox* chkStart;
  QCheckBox* chkCommand;
  QLabel* lblHref;
  THistoryEdit* edtHref;
  QLabel* lblPeriod;
  QSpinBox* udPeriod;
  QLabel* lblDays;
  QGroupBox* grpProxy;
  QLabel* lblProxy;
  THistoryEdit* edtProxy;
  QLabel* lblUser;
  QLineEdit* edtUser;
  QLabel* lblPassword;
  QLineEdit* edtPassword;
};

class TCUpdateParsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TCUpdateParsDlg(QWidget* owner = nullptr);
  TEditUpdateParsFrm* frame() const { return frame_; }
  QPushButton* saveButton() const { return btnOk; }
  QPushButton* cancelButton() const { return btnCancel; }
  QPushButton* clearCacheButton() const { return btnClear; }
  QPushButton* infoButton() const { return btnInfo; }
  void btnOkClick();
  void btnInfoClick();

 private:
  TEditUpdateParsFrm* frame_;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnClear;
  QPushButton* btnInfo;
};

// Runs the dialog: 1001 when cancelled, else the update mode saved (0-3).
// Without startCheckAllowed the check at start is cleared and disabled.
int editUpdateSettings(bool startCheckAllowed);
inline constexpr int kUpdateSettingsCancelled = 1001;

// Where the dialog's "Информация" shows its HTML page (title, HTML).
using TUpdateInfoViewer = std::function<void(QWidget* owner, const QString& title, const QString& html)>;
void setUpdateInfoViewer(TUpdateInfoViewer viewer);

// Property frames: constructors registered by name (compared without regard
// to case). createPropertyFrames makes a frame for every registered name of
// the comma-separated list, translates it and appends it; the list's count.
using TPropertyFrameConstructor = std::function<QWidget*(QWidget* owner)>;
void registerPropertyFrame(const TCString& name, TPropertyFrameConstructor constructor);
int createPropertyFrames(const TCString& names, QWidget* owner, QList<QWidget*>& list);
