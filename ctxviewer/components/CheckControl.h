// A check box with one typed editor beside it: the editor is usable only
// while the box is checked, and the box stands for bits of a flag word, so
// that a group of such controls reads and writes an options mask together
// with each option's value.
#pragma once

#include <QFrame>
#include <cstdint>
#include <functional>

#include "core/descr/edit_entry.h"
#include "ctxviewer/components/TCompoundEdit.h"

class QCheckBox;
class TCBoolBox;
class TCFileNameEdit;
class TCFlagsBox;
class TCNumberEdit;
class TCompoundHistoryEdit;
class TUXDateTimePicker;
class TUXDatetimeEditor;

class TCCheckControl : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ caption WRITE setCaption)
  Q_PROPERTY(int Flag READ flag WRITE setFlag)
  Q_PROPERTY(int LabelWidth READ labelWidth WRITE setLabelWidth)
  Q_PROPERTY(bool Checked READ GetChecked WRITE SetChecked)
  Q_PROPERTY(int Type READ type WRITE SetType)
  Q_PROPERTY(bool MustBeFilled MEMBER mustBeFilled_)
  Q_PROPERTY(bool ReadOnly READ readOnly WRITE SetReadOnly)

 public:
  explicit TCCheckControl(QWidget* parent = nullptr);

  QCheckBox* checkBox() const { return check_; }
  TCompoundEdit* editor() const { return editor_; }
  QString caption() const;
  // Also makes the check box wide enough for the caption.
  void setCaption(const QString& text);
  int flag() const { return flag_; }
  void setFlag(int f) { flag_ = f; }
  int labelWidth() const { return labelWidth_; }
  void setLabelWidth(int w);
  int type() const { return type_; }
  // A new editor of the type (named "ed_" + the control's name).
  void SetType(int type);
  bool readOnly() const { return readOnly_; }
  // True disables the editor at once; false enables it again when checked.
  void SetReadOnly(bool on);
  void setMustBeFilled(bool on) { mustBeFilled_ = on; }
  // Text editors take their history from the control's name.
  void Loaded();

  void SetChecked(bool on);
  bool GetChecked() const;
  void enableEdit(bool on);
  void enable(bool on);
  void Gray(uint32_t mask) { enable((mask & static_cast<uint32_t>(flag_)) == static_cast<uint32_t>(flag_)); }
  void getChecked(uint32_t& mask) const;
  void setChecked(uint32_t mask);

  bool setTextValue(const TCString& text);
  TCString getTextValue() const;
  bool setNumValue(uint64_t number, int flag);
  bool setStrValue(const TCString& text, int flag);
  bool getNumValue(uint64_t& value, uint32_t& mask);
  bool getStrValue(char* buffer, int size, uint32_t& mask);
  bool isFilled(bool showMessage, const char* caption = nullptr) const;

  TCNumberEdit* asNumberEdit() const;
  TCBoolBox* asBoolEdit() const;
  TCFileNameEdit* asFileNameEdit() const;
  TUXDatetimeEditor* asUXDatetimeEdit() const;
  TCompoundHistoryEdit* asTextEdit() const;
  TCFlagsBox* asFlagsBox() const;
  TUXDateTimePicker* asUXDateTimePicker() const;

  std::function<void(QObject* sender)> OnChkClick;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void checkedClick();
  void makeEditor(int type, const TCString& name);
  void placeParts();
  QCheckBox* check_;
  TCompoundEdit* editor_ = nullptr;
  int flag_ = 0;
  int labelWidth_ = 15;
  int type_ = xvtStr;
  bool mustBeFilled_ = true;
  bool readOnly_ = false;
};

// Gray (mask) on every check control under parent; with recurse, also
// inside other widgets.
void ccGrayControls(QWidget* parent, uint32_t mask, bool recurse);
// getChecked / setChecked of every check control directly under parent.
void ccGetChecked(QWidget* parent, uint32_t& mask);
void ccSetChecked(QWidget* parent, uint32_t mask);
