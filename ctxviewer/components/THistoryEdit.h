// An editable combo box whose drop-down offers the earlier entries, kept in
// the registry store (or, with a history INI file set, in that file).
#pragma once

#include <QComboBox>

#include "ctxviewer/components/RegistryInfo.h"

class THistoryEdit : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString HText READ GetHText WRITE SetHText)
  Q_PROPERTY(bool SaveHistory READ saveHistory WRITE SetSaveHistory)
  Q_PROPERTY(int MaxHistCount READ maxHistCount WRITE SetMaxHistCount)
  Q_PROPERTY(TRegistryInfo* RegInfo READ regInfo)
  Q_PROPERTY(bool SaveValue MEMBER saveValue_)

 public:
  explicit THistoryEdit(QWidget* parent = nullptr);
  ~THistoryEdit() override;

  QString GetHText() const { return currentText(); }
  void SetHText(const QString& text);
  bool saveHistory() const { return saveHistory_; }
  void SetSaveHistory(bool on);
  int maxHistCount() const { return maxHist_; }
  void SetMaxHistCount(int n);
  void setMaxHCount(int n) { maxHist_ = n; }
  TRegistryInfo* regInfo() const { return regInfo_; }
  const QStringList& historyList() const { return history_; }

  void AddHistoryStr(const TCString& text);
  void AddHistory();
  bool Save() { return SaveEx(true); }
  bool Load() { return LoadEx(true); }
  bool SaveEx(bool withValue);
  bool LoadEx(bool withValue);
  void IniSave(bool withValue);
  void IniLoad(bool withValue);
  void ClearHistory();
  void ClearPopupMenuClick();
  void SetNewValueName(const TCString& name);
  virtual bool isFilled(bool showMessage, const char* fieldName = nullptr);
  bool checkEmpty() { return isFilled(true); }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void changed();
  TRegistryInfo* regInfo_;
  QStringList history_;
  QString pending_;
  int maxHist_ = 20;
  bool saveHistory_ = false;
  bool saveValue_ = false;
  bool modified_ = false;
};

// When not empty, THistoryEdit keeps its history in this INI file.
void setHistoryIniFileName(const TCString& fileName);
const TCString& historyIniFileName();
