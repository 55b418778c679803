/*
 * Shows a label as a hyperlink and opens its address on a left click. A style object owned by the
 * label holds a font style and a colour for each state, and its getters ask the label whether it
 * was visited. Mouse events and, with animation on, a timer report whether the pointer is inside;
 * a change of that state picks a look, and applyLook writes it to the font and the palette.
 */
#include "ctxviewer/components/UrlLabel.h"

#include <QCursor>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include "rtl/log.h"

namespace {
TUrlAnimateStyle::FontStyle styleOf(const QFont& f) { return {f.bold(), f.italic(), f.underline(), f.strikeOut()}; }
}  // namespace

// The scheme is the gate: a bare host name has an empty scheme and is refused, so the prefix or
// the caption must supply one.
bool openUrlSafely(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) {
    VY_HLogFmtText(0xFFFFFFFFu, "Адрес не открыт: '%s'", address.toUtf8().constData());
    return false;
  }
  return QDesktopServices::openUrl(url);
}

TUrlAnimateStyle::TUrlAnimateStyle(TUrlLabel* label) : QObject(label), label_(label) {
  NormalStyle = MouseMoveStyle = VisitedStyle = VisitedMouseMoveStyle = styleOf(label->font());
  NormalColor = label->fontColor();
}

QColor TUrlAnimateStyle::GetColor() const { return label_->visited() ? VisitedColor : NormalColor; }
TUrlAnimateStyle::FontStyle TUrlAnimateStyle::GetFontStyle() const {
  return label_->visited() ? VisitedStyle : NormalStyle;
}
QColor TUrlAnimateStyle::GetMoveColor() const { return label_->visited() ? VisitedMouseMoveColor : MouseMoveColor; }
TUrlAnimateStyle::FontStyle TUrlAnimateStyle::GetMoveStyle() const {
  return label_->visited() ? VisitedMouseMoveStyle : MouseMoveStyle;
}

void TUrlAnimateStyle::SetNormalStyle(const FontStyle& s) {
  if (s == NormalStyle) return;
  NormalStyle = s;
  label_->applyLook(s, label_->fontColor());
}

void TUrlAnimateStyle::SetNormalColor(const QColor& c) {
  if (c == NormalColor) return;
  NormalColor = c;
  label_->applyLook(styleOf(label_->font()), c);
}

TUrlLabel::TUrlLabel(QWidget* parent) : QLabel(parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 128));
  setPalette(p);
  // Created last because its constructor reads the font and colour set above: all four styles
  // start underlined and the normal colour becomes (0, 0, 128).
  style_ = new TUrlAnimateStyle(this);
}

TUrlLabel::~TUrlLabel() = default;

QColor TUrlLabel::fontColor() const { return palette().color(QPalette::WindowText); }

void TUrlLabel::applyLook(const TUrlAnimateStyle::FontStyle& s, const QColor& c) {
  QFont f = font();
  f.setBold(s.bold);
  f.setItalic(s.italic);
  f.setUnderline(s.underline);
  f.setStrikeOut(s.strikeOut);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

// The timer's existence is the flag that animate() tests, so the pointer must be null whenever
// animation is off.
void TUrlLabel::SetAnimate(bool on) {
  if (on == animate()) return;
  if (on) {
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { urlTimer(); });
    timer_->start();
    setCursor(Qt::PointingHandCursor);
  } else {
    delete timer_;
    timer_ = nullptr;
    unsetCursor();
  }
}

void TUrlLabel::urlTimer() {
  const QPoint p = mapFromGlobal(QCursor::pos());
  SetContainMouse(p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height());
}

// Acts only when the state changes, so timer ticks with the pointer still inside do not paint over
// the click colour set by a press.
void TUrlLabel::SetContainMouse(bool inside) {
  if (inside == inside_) return;
  inside_ = inside;
  if (inside)
    applyLook(style_->GetMoveStyle(), style_->GetMoveColor());
  else
    applyLook(style_->GetFontStyle(), style_->GetColor());
}

void TUrlLabel::SetVisited(bool on) {
  visited_ = on;
  applyLook(style_->GetFontStyle(), style_->GetColor());
}

// Runs on a single left click, called by mouseReleaseEvent. Without a handler only the text colour
// changes here; visited_ is left for the release code to set.
void TUrlLabel::dblClick() {
  if (OnClick) {
    OnClick(this);
    return;
  }
  openUrlSafely(prefix_ + text());
  QPalette p = palette();
  p.setColor(QPalette::WindowText, style_->VisitedColor);
  setPalette(p);
}

void TUrlLabel::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown) OnMouseDown(this, e->button(), e->modifiers(), e->position().toPoint());
  pressed_ = e->button() == Qt::LeftButton;
  if (animate() && e->button() == Qt::LeftButton) applyLook(style_->GetFontStyle(), style_->ClickColor);
  QLabel::mousePressEvent(e);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* e) {
  // The click comes first, then the release, as the window framework orders them.
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  // Cleared before the handlers run, so another release without a new press on the label is no
  // click.
  pressed_ = false;
  QLabel::mouseReleaseEvent(e);
  if (click) dblClick();
  if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), e->position().toPoint());
  if (animate() && e->button() == Qt::LeftButton) {
    SetVisited(true);
    // SetVisited has just applied the look without hover, so the hover look is put back while the
    // pointer is inside.
    if (inside_) applyLook(style_->GetMoveStyle(), style_->GetMoveColor());
  }
}

void TUrlLabel::enterEvent(QEnterEvent* e) {
  if (animate()) SetContainMouse(true);
  QLabel::enterEvent(e);
}

void TUrlLabel::leaveEvent(QEvent* e) {
  if (animate()) SetContainMouse(false);
  QLabel::leaveEvent(e);
}
