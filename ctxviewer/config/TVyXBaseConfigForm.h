// The base of the program's settings dialogs: the settings template with a
// page "Сервер" holding the address of the CA server.
#pragma once

#include "ctxviewer/config/ConfigFormTemplate.h"

class QLabel;
class QWidget;
class THistoryEdit;
class TVyXCABaseConfig;

class TVyXBaseConfigForm : public TConfigFormTemplate {
  Q_OBJECT
 public:
  explicit TVyXBaseConfigForm(QWidget* owner = nullptr);

  // The CA address must be filled.
  bool validateInput() override;
  // The trimmed address into the settings' address field, and back.
  virtual void readForm(TVyXCABaseConfig& settings);
  virtual void writeForm(TVyXCABaseConfig& settings);

  QWidget* serverPage() const { return tsServer; }
  QLabel* addressLabel() const { return lblAddress; }
  THistoryEdit* addressEdit() const { return hedt1; }

 protected:
  QWidget* tsServer;
  QLabel* lblAddress;
  THistoryEdit* hedt1;
};
