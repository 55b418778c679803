/*
 * Shows one date or time picker inside a compound edit and keeps the edit's text, the picker and
 * the grayed state in step. A picker change runs dateTimeChange, which writes the text; a text
 * change runs textChange, which parses it back into the picker; updating_ keeps one from setting
 * off the other. Values also come and go as time_t or as digit strings, and with autoGrayed_ on, a
 * zero or empty value grays the picker instead of changing its date or time.
 */
#include "ctxviewer/components/UXDateTimePicker.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLocale>
#include <QMouseEvent>

#include "ctxviewer/framework/qtext.h"
#include "rtl/timeutil.h"

namespace {
constexpr int kCheckWidth = 18;

QDate dateOf(const TCWinSysTime& st) { return QDate(st.wYear, st.wMonth, st.wDay); }

}  // namespace

TCWinSysTime systemTimeOf(const QDate& d, const QTime& t) {
  TCWinSysTime st;
  st.wYear = static_cast<uint16_t>(d.year());
  st.wMonth = static_cast<uint16_t>(d.month());
  st.wDay = static_cast<uint16_t>(d.day());
  st.wHour = static_cast<uint16_t>(t.hour());
  st.wMinute = static_cast<uint16_t>(t.minute());
  st.wSecond = static_cast<uint16_t>(t.second());
  st.wMilliseconds = static_cast<uint16_t>(t.msec());
  return st;
}

// With widths {4, 2, 2}, "20240131000000" gives 2024, 1 and 31; whatever follows the last field is
// ignored. The terminating null is not a digit, so a short text fails without being read past its
// end. On failure, out may already hold the leading fields.
bool readDigitFields(const char* text, std::initializer_list<int> widths, int* out) {
  if (!text) return false;
  for (int w : widths) {
    int v = 0;
    for (int i = 0; i < w; ++i, ++text) {
      if (*text < '0' || *text > '9') return false;
      v = v * 10 + (*text - '0');
    }
    *out++ = v;
  }
  return true;
}

QString localeDateFormat() {
  QString f = QLocale().dateFormat(QLocale::ShortFormat);
  if (!f.contains("yyyy")) f.replace("yy", "yyyy");   // two-digit years do not read back
  return f;
}

QString localeTimeFormat() { return "HH:mm:ss"; }

TUXDateTimePicker::TUXDateTimePicker(QWidget* parent) : TCompoundEdit(parent) {
  setReadOnly(true);
  setFrame(false);
  check_ = new QCheckBox(this);
  check_->setObjectName("DTCheck");
  check_->setChecked(true);
  check_->hide();
  picker_ = new QDateTimeEdit(this);
  picker_->setObjectName("DTPicker");
  picker_->setCalendarPopup(true);
  picker_->setPalette(palette());
  picker_->setFont(font());
  picker_->installEventFilter(this);
  SetKind(dtkDate);
  // Uses clicked rather than toggled because setChecked does not emit it, so enableEditor can set
  // the box without coming back into click().
  connect(check_, &QCheckBox::clicked, this, [this] { click(); });
  connect(picker_, &QDateTimeEdit::dateTimeChanged, this, [this] { dateTimeChange(); });
  connect(this, &QLineEdit::textChanged, this, [this] { textChange(); });
  resize(picker_->sizeHint().width() + kCheckWidth, picker_->sizeHint().height());
  dateTimeChange();
}

void TUXDateTimePicker::setShowCheckbox(bool on) {
  check_->setVisible(on);
  layoutParts();
}

// Asks for the box's own hidden flag; isVisible would also be false while the parent is not on
// screen yet.
bool TUXDateTimePicker::showCheckbox() const { return !check_->isHidden(); }

void TUXDateTimePicker::layoutParts() {
  int left = showCheckbox() ? kCheckWidth : 0;
  check_->setGeometry(2, 0, kCheckWidth - 2, height());
  picker_->setGeometry(left, 0, std::max(0, width() - left), height());
}

void TUXDateTimePicker::resizeEvent(QResizeEvent* e) {
  TCompoundEdit::resizeEvent(e);
  layoutParts();
}

void TUXDateTimePicker::SetKind(TDateTimeKind kind) {
  kind_ = kind;
  picker_->setDisplayFormat(kind == dtkTime ? localeTimeFormat() : localeDateFormat());
  picker_->setCalendarPopup(kind == dtkDate);
  // A new display format need not change the picker's value, and then no signal comes, so the text
  // is rewritten here.
  dateTimeChange();
}

void TUXDateTimePicker::SetGrayed(bool on) {
  // Stopping here when nothing changes means that OnGrayed hears of real changes only. The new
  // state is stored before the call, so a handler that asks grayed() gets the new answer.
  if (on == grayed_) return;
  grayed_ = on;
  enableEditor(!on);
  if (OnGrayed) OnGrayed(this, on);
}

void TUXDateTimePicker::enableEditor(bool on) {
  picker_->setEnabled(on);
  if (showCheckbox()) check_->setChecked(on);
  QPalette p = picker_->palette();
  p.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
  picker_->setPalette(p);
}

void TUXDateTimePicker::click() {
  // A ticked box has to mean "not grayed". Equal values break that: ticked while grayed clears the
  // state, unticked while not grayed sets it, and the other two combinations need nothing.
  if (check_->isChecked() == grayed_) SetGrayed(!check_->isChecked());
}

void TUXDateTimePicker::mouseDoubleClickEvent(QMouseEvent* e) {
  if (autoGrayed_) SetGrayed(!grayed_);
  TCompoundEdit::mouseDoubleClickEvent(e);
}

bool TUXDateTimePicker::eventFilter(QObject* watched, QEvent* e) {
  if (watched == picker_ && e->type() == QEvent::MouseButtonDblClick && autoGrayed_) SetGrayed(!grayed_);
  return TCompoundEdit::eventFilter(watched, e);
}

// Zero means no value: with autoGrayed_ it grays the picker, otherwise it is ignored, and in both
// cases the picker's old value stays. With autoGrayed_, a non-zero value first ends the grayed
// state.
void TUXDateTimePicker::SetUXDateTime(time_t t) {
  if (autoGrayed_) {
    SetGrayed(t == 0);
    if (t == 0) return;
  } else if (t == 0) {
    return;
  }
  if (kind_ == dtkTime) {
    // 45296 becomes 12:34:56, and the remainder by 24 drops whole days.
    picker_->setTime(QTime(static_cast<int>(t / 3600 % 24), static_cast<int>(t % 3600 / 60), static_cast<int>(t % 60)));
  } else {
    TCWinSysTime st;
    time_t2localtime(t, st);
    picker_->setDate(dateOf(st));
  }
}

// Returns the picker's value even while grayed, so a caller that must tell "no value" apart has to
// ask grayed() as well.
time_t TUXDateTimePicker::GetUXDateTime() const {
  QTime t = picker_->time();
  if (kind_ == dtkTime) return t.hour() * 3600 + t.minute() * 60 + t.second();
  return systemtime2time_t(systemTimeOf(picker_->date(), QTime(0, 0)));
}

// Zero lifts the bound, for times by allowing 00:00 to 23:59:59.999. The bound is applied for the
// kind in force now and SetKind does not apply it again, so choose the kind first. The stored
// value is t as given, which the getters return.
void TUXDateTimePicker::applyBound(time_t t, bool minimum) {
  (minimum ? minDate_ : maxDate_) = t;
  if (kind_ == dtkTime) {
    QTime v = t ? QTime(static_cast<int>(t / 3600 % 24), static_cast<int>(t % 3600 / 60), static_cast<int>(t % 60))
                : (minimum ? QTime(0, 0) : QTime(23, 59, 59, 999));
    minimum ? picker_->setMinimumTime(v) : picker_->setMaximumTime(v);
    return;
  }
  if (t == 0) {
    minimum ? picker_->clearMinimumDate() : picker_->clearMaximumDate();
    return;
  }
  TCWinSysTime st;
  time_t2localtime(t, st);
  minimum ? picker_->setMinimumDate(dateOf(st)) : picker_->setMaximumDate(dateOf(st));
}

void TUXDateTimePicker::SetMinDate(time_t t) { applyBound(t, true); }
void TUXDateTimePicker::SetMaxDate(time_t t) { applyBound(t, false); }

// Text without the expected digit fields is accepted and leaves the picker's value as it was.
// False comes back only for digits that make no real date or time, such as 20240230 or 250000.
bool TUXDateTimePicker::setTextValue(const TCString& text) {
  if (autoGrayed_) {
    SetGrayed(text.empty());
    if (text.empty()) return true;
  }
  int f[3];
  if (kind_ == dtkTime) {
    if (!readDigitFields(text.c_str(), {2, 2, 2}, f)) return true;
    QTime t(f[0], f[1], f[2]);
    if (!t.isValid()) return false;
    picker_->setTime(t);
  } else {
    if (!readDigitFields(text.c_str(), {4, 2, 2}, f)) return true;
    QDate d(f[0], f[1], f[2]);
    if (!d.isValid()) return false;
    picker_->setDate(d);
  }
  return true;
}

TCString TUXDateTimePicker::getTextValue() const {
  // Only the grayed state means "no value": midnight and 00:30:00 are times.
  if (autoGrayed_ && grayed_) return TCString();
  char buf[32];
  if (kind_ == dtkTime) {
    QTime t = picker_->time();
    snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour(), t.minute(), t.second());
  } else {
    QDate d = picker_->date();
    if (!d.isValid() || d.year() <= 0) return TCString();
    snprintf(buf, sizeof buf, "%04d%02d%02d000000", d.year(), d.month(), d.day());
  }
  return TCString(buf);
}

void TUXDateTimePicker::dateTimeChange() {
  if (updating_) return;
  updating_ = true;
  setText(kind_ == dtkTime ? picker_->time().toString(localeTimeFormat())
                           : picker_->date().toString(localeDateFormat()));
  updating_ = false;
}

void TUXDateTimePicker::textChange() {
  if (updating_) return;
  QString t = text().trimmed();
  if (t.isEmpty()) return;
  // While this is set, the picker's change signal does not write its formatted text over what is
  // being typed. An unfinished entry parses as invalid and leaves the picker alone.
  updating_ = true;
  if (kind_ == dtkTime) {
    QTime v = QTime::fromString(t, localeTimeFormat());
    if (v.isValid()) picker_->setTime(v);
  } else {
    QDate v = QDate::fromString(t, localeDateFormat());
    if (v.isValid()) picker_->setDate(v);
  }
  updating_ = false;
}

void TUXDateTimePicker::setColor(const QColor& color) {
  TCompoundEdit::setColor(color);
  QPalette p = picker_->palette();
  p.setColor(QPalette::Base, color);
  picker_->setPalette(p);
}

void TUXDateTimePicker::enable(bool on) {
  TCompoundEdit::enable(on);
  // Enabling the editor must not wake a grayed picker. The check box follows the editor alone, so
  // it can still be used to end the grayed state.
  picker_->setEnabled(on && !grayed_);
  check_->setEnabled(on);
}

bool TUXDateTimePicker::isFocusHandle(const QWidget* w) const {
  return w == this || w == picker_ || (w && picker_->isAncestorOf(w));
}
