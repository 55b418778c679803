/*
 * Gives single-line editors their shared behaviour: room for a button at the right edge, values as
 * byte strings or Unicode, and the required-field test. A resize first places the button and then
 * derives the text margin from it. The byte-string accessors go through the virtual Unicode pair,
 * so a derived editor can change both by overriding that pair. The free functions at the end also
 * serve controls that do not derive from this class.
 */
#include "ctxviewer/components/TCompoundEdit.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include "ctxviewer/components/EditMask.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"

namespace {
TCString& suffixStore() {
  // A local static is built on first use, so callers do not depend on the order in which files
  // initialise their globals.
  static TCString suffix;
  return suffix;
}
}  // namespace

TCompoundEdit::TCompoundEdit(QWidget* parent) : QLineEdit(parent) {}

bool TCompoundEdit::UpdateEditRect(QRect& rect) {
  if (!innerButton_) return false;
  // isHidden is true only for an explicit hide, so room is kept even before the window is shown.
  // With width 100 and a button of 16, the right edge becomes 83.
  if (!innerButton_->isHidden()) rect.setRight(width() - innerButton_->width() - 1);
  return true;
}

void TCompoundEdit::SetEditRect() {
  QRect r = rect();
  // QRect::right is inclusive, hence the extra 1: a right edge of 83 in a width of 100 gives a
  // margin of 16. Without a button the margins stay as they are.
  if (UpdateEditRect(r)) setTextMargins(0, 0, std::max(0, width() - r.right() - 1), 0);
}

QToolButton* TCompoundEdit::addInnerButton(int width) {
  auto* b = new QToolButton(this);
  b->setObjectName("FButton");
  b->setArrowType(Qt::DownArrow);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::ArrowCursor);
  b->resize(width, height());
  setInnerButton(b);
  return b;
}

void TCompoundEdit::setInnerButton(QWidget* button) {
  innerButton_ = button;
  placeButton();
}

void TCompoundEdit::placeButton() {
  if (innerButton_) {
    int w = innerButton_->width();
    // The button's own width is kept; its height follows the editor, less one pixel at top and
    // bottom.
    innerButton_->setGeometry(width() - w - 1, 1, w, std::max(0, height() - 2));
  }
  SetEditRect();
}

void TCompoundEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  placeButton();
}

bool TCompoundEdit::setTextValue(const TCString& text) { return setUCTextValue(qs(text)); }
TCString TCompoundEdit::getTextValue() const { return u8(getUCTextValue()); }

bool TCompoundEdit::setUCTextValue(const QString& text) {
  setText(text);
  return true;
}

QString TCompoundEdit::getUCTextValue() const { return trimBlanks(text()); }

QColor TCompoundEdit::getColor() const { return palette().color(QPalette::Base); }

void TCompoundEdit::setColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Base, color);
  setPalette(p);
}

bool TCompoundEdit::isFilled(bool showMessage, const char* fieldName) const {
  // The cast is needed because checkFilled may give the control the focus.
  return checkFilled(const_cast<TCompoundEdit*>(this), getTextValue(), showMessage, fieldName);
}

void TCompoundEdit::setEditMask(const QString& vclMask) {
  editMask_ = vclMask;
  setInputMask(vclEditMaskToQt(vclMask));
}

void TCompoundEdit::keyPressEvent(QKeyEvent* e) {
  if (OnKeyDown) {
    int key = e->key();
    OnKeyDown(this, key, e->modifiers());
    // The handler works on a copy of the key; setting it to 0 stops the event before QLineEdit
    // sees it.
    if (key == 0) return;
  }
  QLineEdit::keyPressEvent(e);
}

// A masked entry the mask does not accept is emptied instead of raising an error.
void TCompoundEdit::focusOutEvent(QFocusEvent* e) {
  if (isMasked() && !hasAcceptableInput()) setText(QString());
  QLineEdit::focusOutEvent(e);
}

// Unlike QString::trimmed, this keeps Unicode spaces above code 32, such as the no-break space. A
// text of blanks alone ends with b equal to e and gives an empty string.
QString trimBlanks(const QString& text) {
  int b = 0, e = static_cast<int>(text.size());
  while (b < e && text[b].unicode() <= 32) ++b;
  while (e > b && text[e - 1].unicode() <= 32) --e;
  return text.mid(b, e - b);
}

QTabWidget* tabWidgetOfPage(const QWidget* page) {
  if (!page) return nullptr;
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

QWidget* GetParentTabSheet(const QWidget* control) {
  for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
    if (tabWidgetOfPage(w)) return w;
  return nullptr;
}

bool checkFilled(QWidget* control, const TCString& text, bool showMessage, const char* fieldName) {
  // The control's own flags count, not those of a closed tab page around it.
  if (!control || control->isHidden() || control->testAttribute(Qt::WA_ForceDisabled)) return true;
  if (!trimBlanks(qs(text)).isEmpty()) return true;
  if (showMessage && control->parentWidget()) {
    // Each pass continues from the tab widget just switched, so nested tabs are opened outwards
    // until no page encloses them. A control without a parent gets no message but still counts as
    // empty.
    for (QWidget* page = GetParentTabSheet(control); page; page = GetParentTabSheet(tabWidgetOfPage(page)))
      tabWidgetOfPage(page)->setCurrentWidget(page);
    QString message = fieldName ? trText("Поле \"%s\"").replace("%s", qs(fieldName)) : trText("Данное поле");
    message += trText(" необходимо заполнить!");
    showMessageView(message, mkError, msgButton(mbOK));
    control->setFocus();
  }
  return false;
}

void SetHistKeySuffix(const TCString& suffix) { suffixStore() = suffix; }
const TCString& histKeySuffix() { return suffixStore(); }
