// One date or time-of-day picker behind a compound edit: the entry texts
// "YYYYMMDD000000" (date) and "hhmmss" (time), time_t values, and a grayed
// state that stands for "no value" (the picker disabled, the text empty).
#pragma once

#include <ctime>
#include <functional>
#include <initializer_list>

#include "ctxviewer/components/TCompoundEdit.h"

class QCheckBox;
class QDate;
class QDateTimeEdit;
class QTime;
class TCWinSysTime;

// The locale's short date form with a four-digit year, and its time form.
QString localeDateFormat();
QString localeTimeFormat();

class TUXDateTimePicker : public TCompoundEdit {
  Q_OBJECT
  Q_PROPERTY(bool AutoGrayed READ autoGrayed WRITE SetAutoGrayed)
  Q_PROPERTY(bool Grayed READ grayed WRITE SetGrayed)

 public:
  enum TDateTimeKind { dtkDate, dtkTime };
  explicit TUXDateTimePicker(QWidget* parent = nullptr);

  QDateTimeEdit* DTPicker() const { return picker_; }
  // The check box in front of the picker: ticking it clears the grayed state.
  QCheckBox* checkBox() const { return check_; }
  void setShowCheckbox(bool on);
  bool showCheckbox() const;

  void SetKind(TDateTimeKind kind);
  TDateTimeKind GetKind() const { return kind_; }
  bool autoGrayed() const { return autoGrayed_; }
  void SetAutoGrayed(bool on) { autoGrayed_ = on; }
  bool grayed() const { return grayed_; }
  void SetGrayed(bool on);
  void enableEditor(bool on);

  // Time kind: seconds since midnight; date kind: the local calendar date of t.
  void SetUXDateTime(time_t t);
  time_t GetUXDateTime() const;
  void SetMinDate(time_t t);
  time_t GetMinDate() const { return minDate_; }
  void SetMaxDate(time_t t);
  time_t GetMaxDate() const { return maxDate_; }

  bool setTextValue(const TCString& text) override;
  TCString getTextValue() const override;
  void setColor(const QColor& color) override;
  void enable(bool on) override;
  bool isFocusHandle(const QWidget* w) const override;

  std::function<void(QObject* sender, bool isGrayed)> OnGrayed;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void click();
  void dateTimeChange();
  void textChange();
  void layoutParts();
  void applyBound(time_t t, bool minimum);
  QDateTimeEdit* picker_;
  QCheckBox* check_;
  TDateTimeKind kind_ = dtkDate;
  bool autoGrayed_ = false;
  bool grayed_ = false;
  bool updating_ = false;
  time_t minDate_ = 0;
  time_t maxDate_ = 0;
};

// Calendar fields of a date and a time of day (milliseconds included).
TCWinSysTime systemTimeOf(const QDate& d, const QTime& t);

// Reads fields of fixed digit counts from the start of text ("%4d%02d%02d"
// style); false unless every field is there and made of digits.
bool readDigitFields(const char* text, std::initializer_list<int> widths, int* out);
