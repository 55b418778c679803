// The owner-data and new-key parameter editor: the owner's name fields and
// the editable extensions of new keys in an editors box beside a tree of the
// entries, and, on the first key change after an open, the new container
// password. The edited values go back into the field descriptors of the
// request parameters (TCRequestParamMaker).
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "ctxviewer/model/owner_field_rules.h"
#include "rtl/TCString.h"
#include "rtl/secret.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TCEditorsBox;
class TCompoundEdit;
class TCRequestParamMaker;
class TCX509StubListEntry;
class TCXEditsEntry;

class TEditUserParmsForm : public QDialog {
  Q_OBJECT
 public:
  // A field check: pass or fail (a failure has shown its message).
  using FieldCheck = std::function<bool(TEditUserParmsForm* form, TCXEditsEntry* entry)>;

  explicit TEditUserParmsForm(QWidget* owner = nullptr);
  ~TEditUserParmsForm() override;

  // Prepares the dialog from the maker; false stops it before it is shown.
  bool loadFromMaker(TCRequestParamMaker* maker);
  // The validation of "Принять": true lets the dialog close with OK.
  bool acceptValues();
  // The entered password (UTF-8), whole.
  TCSecret takePassword() const;

  // Closing with OK closes any open drop-down; otherwise an open drop-down is
  // closed and the dialog stays; otherwise the user confirms the cancel.
  void done(int result) override;

  TCRequestParamMaker* maker() const { return maker_; }
  QTreeWidget* tree() const { return tv1_; }
  TCEditorsBox* editorsBox() const { return box_; }
  QGroupBox* passwordGroup() const { return grpPassw_; }
  QLineEdit* passwordEdit() const { return PasswordEdit_; }
  QLineEdit* passwordConfirm() const { return PasswordConfirm_; }
  QLabel* passwordLabel() const { return passwordLabel_; }
  QPushButton* acceptButton() const { return act1_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* layoutPanel() const { return layoutPanel_; }
  QLabel* passwordRuleLabel() const { return ruleLabel_; }
  QTabWidget* pages() const { return pages_; }
  // The editor of a field of the entry shown in the box, or null.
  TCompoundEdit* editorOf(const char* name) const;
  // Whether the passport field is in its ID-card form.
  bool idCardForm() const { return idCardForm_; }

  // Runs the field checks in order on the entry; false at the first failure.
  bool checkField(TCXEditsEntry* entry);
  // The caption of a field as the messages name it.
  TCString fieldCaption(TCXEditsEntry* entry) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Editors box events.
  bool CEditorsBox1CreateEditor(TCompoundEdit* editor, int type, const TCString& name);
  bool DoSetSerialValue(TCompoundEdit* editor, TCString& value);
  // Tree events: false keeps the current node.
  bool tv1Changing();
  void tv1Change(QTreeWidgetItem* item);
  void tmr1Timer();
  void updateAccept();
  void buildTree();
  void showEntry(TCXEditsEntry* entry);
  void selectItemQuietly(QTreeWidgetItem* item);
  QTreeWidgetItem* itemOfEntry(TCXEditsEntry* entry) const;
  bool checkEntry(TCXEditsEntry* entry, TCXEditsEntry* nodeEntry);

  // Field rules.
  void applyLocalityRule();
  void commonNameTyped();
  void surnameOrGivenNamesTyped();
  void unzrChanged(const QString& text);
  void passportChanged(const QString& text);
  bool editorAbove(const char* upper, const char* lower) const;
  TCXEditsEntry* shownEntryByName(const char* name) const;
  // The entry of an editor the box is making (before the box knows it).
  TCXEditsEntry* entryOfNewEditor(const TCString& name) const;

  // The field checks: the rules' verdicts, and their messages.
  TOwnerField ownerField(TCXEditsEntry* entry) const;
  static bool checkRequired(TEditUserParmsForm* form, TCXEditsEntry* entry);
  static bool checkLengthLimit(TEditUserParmsForm* form, TCXEditsEntry* entry);
  static bool checkAnything(TEditUserParmsForm* form, TCXEditsEntry* entry);
  static bool checkEmail(TEditUserParmsForm* form, TCXEditsEntry* entry);

  TCRequestParamMaker* maker_ = nullptr;
  std::unique_ptr<TCX509StubListEntry> ownerEntry_;
  QTreeWidgetItem* ownerNode_ = nullptr;
  QTreeWidgetItem* extensionsNode_ = nullptr;
  std::vector<FieldCheck> checks_;
  TCString capitalised_;
  QString passportMask_;
  // The tax number last proposed from the passport number.
  QString taxProposal_;
  bool idCardForm_ = false;
  bool unzrFilled_ = false;
  bool changingNode_ = false;
  bool shownOnce_ = false;
  int passMin_ = 0;
  int passMax_ = 0;

  QTabWidget* pages_;
  QWidget* ts1_;
  QSplitter* splitter_;
  QWidget* pnl1_;
  QTreeWidget* tv1_;
  TCEditorsBox* box_;
  QWidget* bottom_;
  QGroupBox* grpPassw_;
  QLabel* passwordLabel_;
  QLabel* confirmLabel_;
  QLineEdit* PasswordEdit_;
  QLineEdit* PasswordConfirm_;
  QLabel* layoutPanel_;
  QLabel* ruleLabel_;
  QPushButton* act1_;
  QPushButton* cancel_;
  QTimer* tmr1_;
};

// Shows the editor for the maker (caption: the window's, when given); when it
// closes with OK and asks for a password, the password (UTF-8) goes into
// *password (may be null). True only for OK.
bool editNewKeyParams(TCRequestParamMaker* maker, TCSecret* password, const char* caption);
