/*
 * Keeps a line edit's text and a 64-bit number in step. Every text change runs ChekValue, which
 * parses the text with GetValue and writes the result back through SetValue; the loop ends because
 * QLineEdit stays silent when the text is unchanged. The bits are held as quint64, and isUnsigned_
 * and allowHex_ decide how they are compared, parsed and printed. Bounds limit value_ but not the
 * shown text, so validate can still find a number out of range.
 */
#include "ctxviewer/components/TCNumberEdit.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>

#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"

TCNumberEdit::TCNumberEdit(QWidget* parent) : TCompoundEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { ChekValue(); });
  SetValue(0);
}

TCString TCNumberEdit::Val2Text(quint64 value) const {
  char buf[32];
  if (allowHex_)
    snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
  else if (isUnsigned_)
    snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
  else
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
  return TCString(buf);
}

quint64 TCNumberEdit::CheckBounds(quint64 value) const {
  if (!useBounds()) return value;
  if (isUnsigned_) return std::clamp(value, min_, max_);
  // Negative bounds are huge as quint64: -5 to 5 would have its minimum above its maximum, so
  // signed values are compared as qint64.
  auto v = static_cast<qint64>(value);
  return static_cast<quint64>(std::clamp(v, static_cast<qint64>(min_), static_cast<qint64>(max_)));
}

bool TCNumberEdit::inBounds(quint64 value) const { return CheckBounds(value) == value; }

void TCNumberEdit::SetValue(quint64 value) {
  value_ = CheckBounds(value);
  if (value_ != value && setDefaultValue_) value_ = default_;
  // Shows the number passed in, not the clamped one: with bounds 1 to 100, 150 stays visible and
  // validate reports it.
  setText(qs(Val2Text(value)));
}

quint64 TCNumberEdit::GetValue() {
  const QString raw = text();
  if (raw.isEmpty()) return value_ = default_;
  if (raw == "-" || raw == "+") return default_;
  const std::string t = raw.trimmed().toUpper().toStdString();
  if (t.size() > 63) return value_ = default_;
  unsigned long long read = value_;
  // If nothing parses, value_ keeps its old number, whose text cannot equal t, so the default
  // follows. "007" parses as 7 but prints as "7", and also gives the default.
  if (sscanf(t.c_str(), allowHex_ ? "%llX" : isUnsigned_ ? "%llu" : "%lld", &read) == 1) value_ = read;
  // Only the canonical text of a number is that number.
  if (Val2Text(value_).str() != t) value_ = default_;
  return value_;
}

void TCNumberEdit::SetDefault(quint64 value) {
  if (value == default_) return;
  // Clamped to the bounds in force now; a later setBounds does not adjust it.
  default_ = CheckBounds(value);
  setText(qs(Val2Text(default_)));
}

void TCNumberEdit::ChekValue() {
  const QString t = text();
  // These texts are left alone so that the field can be cleared and a sign typed before its
  // digits.
  if (t.isEmpty() || t == "-" || t == "+") return;
  SetValue(GetValue());
}

void TCNumberEdit::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // Shortcuts (Ctrl+A, Ctrl+V ...) are not typing.
  if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return TCompoundEdit::keyPressEvent(e);
  if (t.size() == 1 && t[0].isPrint()) {
    const QChar c = t[0];
    // isDigit also accepts digits of other scripts, which sscanf cannot read.
    bool ok = c.isDigit() && c.unicode() < 128;
    if (c == '-' || c == '+') ok = !isUnsigned_;
    if (allowHex_ && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) ok = true;
    if (!ok) return;   // dropped
  }
  TCompoundEdit::keyPressEvent(e);
}

void TCNumberEdit::SetAllowHex(bool on) {
  if (on == allowHex_) return;
  allowHex_ = on;
  if (button_ || !on) UpdateButton();
  if (on && !button_) SetAllowConversion(true);
}

void TCNumberEdit::SetAllowConversion(bool on) {
  if (on && !button_) {
    button_ = new QPushButton(this);
    button_->setObjectName("ConvButton");
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    connect(button_, &QPushButton::clicked, this, [this] { BtnClick(); });
    UpdateButton();
    button_->resize(fontMetrics().horizontalAdvance("H") + 8, height());
    button_->raise();
    button_->show();
    setInnerButton(button_);
  } else if (!on && button_) {
    delete button_;
    button_ = nullptr;
    setInnerButton(nullptr);
  }
}

void TCNumberEdit::UpdateButton() {
  if (!button_) return;
  button_->setText(allowHex_ ? "&h" : "&d");
  button_->setToolTip(trText(allowHex_ ? "Шестнадцатиричный" : "Десятичный"));
}

void TCNumberEdit::BtnClick() {
  // Read before the radix flips: "255" must become "FF", whereas reading it as hex would give 597.
  quint64 v = GetValue();
  allowHex_ = !allowHex_;
  UpdateButton();
  SetValue(v);
}

bool TCNumberEdit::validate(bool showMessage) {
  if (!useBounds()) return true;
  if (inBounds(GetValue())) return true;
  if (showMessage && window() != this) {
    // Brings the field's tab to the front before the message, so that the later setFocus lands on
    // a visible field.
    if (QWidget* page = GetParentTabSheet(this))
      if (QTabWidget* tabs = tabWidgetOfPage(page)) tabs->setCurrentWidget(page);
    QString msg = trText("Значение поля должно лежать между %Ld и %Ld!");
    for (quint64 bound : {min_, max_}) {
      // Each pass fills the first placeholder left, so the minimum goes in before the maximum.
      int at = msg.indexOf("%Ld");
      if (at >= 0) msg.replace(at, 3, QString::number(static_cast<qint64>(bound)));
    }
    showMessageView(msg, mkError, msgButton(mbOK));
    setFocus();
  }
  return false;
}

bool TCNumberEdit::setTextValue(const TCString& text) {
  setText(qs(text));
  return true;
}

TCString TCNumberEdit::getTextValue() const { return u8(text()); }
