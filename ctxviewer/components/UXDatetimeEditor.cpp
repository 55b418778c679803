/*
 * Edits one date and time through a date edit and a time edit that share a splitter. The compound
 * edit's own text is both parts joined by a blank: dateTimeChange writes it after a change in
 * either picker, and textChange splits and parses it back, with updating_ keeping the two from
 * calling each other. Values come and go as time_t or as a string of 14 digits.
 */
#include "ctxviewer/components/UXDatetimeEditor.h"

#include <QDateEdit>
#include <QSplitter>
#include <QTimeEdit>

#include "ctxviewer/components/UXDateTimePicker.h"
#include "rtl/timeutil.h"

TUXDatetimeEditor::TUXDatetimeEditor(QWidget* parent) : TCompoundEdit(parent) {
  setReadOnly(true);
  setFrame(false);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setHandleWidth(2);
  splitter_->setChildrenCollapsible(false);
  date_ = new QDateEdit(splitter_);
  date_->setObjectName("DatePicker");
  date_->setDisplayFormat(localeDateFormat());
  date_->setCalendarPopup(true);
  time_ = new QTimeEdit(splitter_);
  time_->setObjectName("TimePicker");
  time_->setDisplayFormat(localeTimeFormat());
  for (QWidget* p : {static_cast<QWidget*>(date_), static_cast<QWidget*>(time_)}) {
    p->setPalette(palette());
    p->setFont(font());
  }
  // Only the time part has a stretch factor, so extra width goes to it while the date part keeps
  // its size.
  splitter_->setStretchFactor(1, 1);
  setTabOrder(date_, time_);
  connect(date_, &QDateEdit::dateChanged, this, [this] { dateTimeChange(); });
  connect(time_, &QTimeEdit::timeChanged, this, [this] { dateTimeChange(); });
  connect(this, &QLineEdit::textChanged, this, [this] { textChange(); });
  resize(date_->sizeHint().width() + time_->sizeHint().width() + 2, date_->sizeHint().height());
  dateTimeChange();
}

int TUXDatetimeEditor::dateEditWidth() const { return date_->width(); }

void TUXDatetimeEditor::setDateEditWidth(int w) {
  // The time part gets what the date part and the handle leave, but at least 1 pixel: a date width
  // of 100 in an editor 250 wide with a handle of 2 leaves 148.
  splitter_->setSizes({w, std::max(1, width() - w - splitter_->handleWidth())});
}

void TUXDatetimeEditor::resizeEvent(QResizeEvent* e) {
  TCompoundEdit::resizeEvent(e);
  splitter_->setGeometry(rect());
  // A date picker squeezed to nothing takes half of the editor again.
  if (date_->width() <= 7 || splitter_->sizes().value(0) <= 7) setDateEditWidth(width() / 2 + 5);
}

void TUXDatetimeEditor::SetDateAndTime(time_t t) {
  // Zero is taken as no value and leaves both pickers as they are.
  if (t == 0) return;
  TCWinSysTime st;
  // This conversion and the one in GetDateAndTime have to stay a matching pair, or a value would
  // not come back as it was set.
  time_t2systemtime(t, st);
  date_->setDate(QDate(st.wYear, st.wMonth, st.wDay));
  time_->setTime(QTime(st.wHour, st.wMinute, st.wSecond));
}

time_t TUXDatetimeEditor::GetDateAndTime() const {
  return systemtime2time_t(systemTimeOf(date_->date(), time_->time()));
}

bool TUXDatetimeEditor::setTextValue(const TCString& text) {
  if (text.empty()) return true;
  int f[6];
  // All six fields are required, so a date without a time is refused, while an empty text is
  // accepted and changes nothing.
  if (!readDigitFields(text.c_str(), {4, 2, 2, 2, 2, 2}, f)) return false;
  QDate d(f[0], f[1], f[2]);
  QTime t(f[3], f[4], f[5]);
  // Both parts are checked before either is set, so a bad time cannot leave a new date beside the
  // old time.
  if (!d.isValid() || !t.isValid()) return false;
  date_->setDate(d);
  time_->setTime(t);
  return true;
}

TCString TUXDatetimeEditor::getTextValue() const {
  QDate d = date_->date();
  QTime t = time_->time();
  char buf[40];
  // 5 March 2024, 09:07:00 gives 20240305090700, the form that setTextValue reads.
  snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
           t.second());
  return TCString(buf);
}

void TUXDatetimeEditor::dateTimeChange() {
  if (updating_) return;
  updating_ = true;
  setText(date_->date().toString(localeDateFormat()) + " " + time_->time().toString(localeTimeFormat()));
  updating_ = false;
}

void TUXDatetimeEditor::textChange() {
  if (updating_) return;
  QString t = text().trimmed();
  int blank = t.indexOf(' ');
  // Without a blank there is no time part yet, so the entry counts as unfinished and the pickers
  // stay as they are.
  if (blank < 0) return;
  QString datePart = t.left(blank).trimmed();
  QString timePart = t.mid(blank + 1).trimmed().left(1000);
  if (datePart.isEmpty() || timePart.isEmpty()) return;
  updating_ = true;
  QDate d = QDate::fromString(datePart, localeDateFormat());
  QTime tm = QTime::fromString(timePart, localeTimeFormat());
  // Each part is applied by itself: a valid date moves the date picker even while the time beside
  // it is still incomplete.
  if (d.isValid()) date_->setDate(d);
  if (tm.isValid()) time_->setTime(tm);
  updating_ = false;
}

void TUXDatetimeEditor::setColor(const QColor& color) {
  TCompoundEdit::setColor(color);
  for (QWidget* p : {static_cast<QWidget*>(date_), static_cast<QWidget*>(time_)}) {
    QPalette pal = p->palette();
    pal.setColor(QPalette::Base, color);
    p->setPalette(pal);
  }
}

void TUXDatetimeEditor::enable(bool on) {
  TCompoundEdit::enable(on);
  date_->setEnabled(on);
  time_->setEnabled(on);
}

bool TUXDatetimeEditor::isFocusHandle(const QWidget* w) const {
  return w == this || (w && (w == date_ || w == time_ || date_->isAncestorOf(w) || time_->isAncestorOf(w)));
}
