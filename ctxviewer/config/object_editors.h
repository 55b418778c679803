// The editors of the object list: one object (OID, short and long name,
// criticality, value type) and the base OID of new objects. Their checks
// keep the editor open and put the focus on the field at fault.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QPushButton;
class TCOIDEdit;
class THistoryEdit;
class TRadioGroup;
class TVyXOIDNode;
class TVyXOIDsList;

// The value types as the editor lists them (index = type).
inline constexpr int kObjectValueTypes = 7;

class TEditObjectForm : public QDialog {
  Q_OBJECT
 public:
  TEditObjectForm(TVyXOIDsList* list, TVyXOIDNode* node, bool oidEditable, QWidget* owner = nullptr);

  TCOIDEdit* oidEdit() const { return oidedt1; }
  THistoryEdit* shortNameEdit() const { return edtSN; }
  THistoryEdit* longNameEdit() const { return edtLN; }
  QCheckBox* criticalBox() const { return chkCritical; }
  TRadioGroup* valueTypeGroup() const { return rgValueType; }
  QPushButton* okButton() const { return btnOK; }

  // The checks of OK in order; on success the object takes the values.
  bool checkAndStore();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the message as an error and focuses the field; always false.
  bool refuse(const std::string& message, QWidget* field);

  TVyXOIDsList* list_;
  TVyXOIDNode* node_;
  TCOIDEdit* oidedt1;
  THistoryEdit* edtSN;
  THistoryEdit* edtLN;
  QCheckBox* chkCritical;
  TRadioGroup* rgValueType;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

class TEditBaseOIDForm : public QDialog {
  Q_OBJECT
 public:
  explicit TEditBaseOIDForm(const std::string& oid, QWidget* owner = nullptr);
  TCOIDEdit* oidEdit() const { return oidedt1; }
  QPushButton* okButton() const { return btnOK; }
  std::string oid() const;
  // OK with an invalid OID shows a message and keeps the editor open.
  bool checkInput();

 private:
  TCOIDEdit* oidedt1;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

// Runs the object editor; true on OK (the node then holds the values).
bool editObject(TVyXOIDsList* list, TVyXOIDNode* node, bool oidEditable);
// Runs the base-OID editor on text; on OK the text is replaced and true returned.
bool editBaseOID(std::string& text);
// The character test of the short-name field: '0' to 'z' only, and no digit
// as the first character.
bool acceptsShortNameChar(const std::string& current, char typed);
