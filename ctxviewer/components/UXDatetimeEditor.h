// A date picker and a time picker side by side for one date and time: the
// entry text "YYYYMMDDhhmmss" and time_t values (calendar fields in UTC).
#pragma once

#include <ctime>

#include "ctxviewer/components/TCompoundEdit.h"

class QDateEdit;
class QSplitter;
class QTimeEdit;

class TUXDatetimeEditor : public TCompoundEdit {
  Q_OBJECT
  Q_PROPERTY(int DateEditWidth READ dateEditWidth WRITE setDateEditWidth)

 public:
  explicit TUXDatetimeEditor(QWidget* parent = nullptr);

  QDateEdit* datePicker() const { return date_; }
  QTimeEdit* timePicker() const { return time_; }
  int dateEditWidth() const;
  void setDateEditWidth(int w);

  void SetDateAndTime(time_t t);
  time_t GetDateAndTime() const;
  bool setTextValue(const TCString& text) override;
  TCString getTextValue() const override;
  void setColor(const QColor& color) override;
  void enable(bool on) override;
  bool isFocusHandle(const QWidget* w) const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void dateTimeChange();
  void textChange();
  QSplitter* splitter_;
  QDateEdit* date_;
  QTimeEdit* time_;
  bool updating_ = false;
};
