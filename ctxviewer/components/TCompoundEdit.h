// The base of every single-line editor: a line edit with an optional inner
// button on its right, one text interface for values (setTextValue /
// getTextValue), an editor colour, a drop-down state, focus tests and the
// required-field test.
#pragma once

#include <functional>

#include <QColor>
#include <QLineEdit>

#include "rtl/TCString.h"

class QTabWidget;
class QToolButton;

class TCompoundEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QColor EditorColor READ getColor WRITE setColor)
  Q_PROPERTY(QString EditMask READ editMask WRITE setEditMask)

 public:
  explicit TCompoundEdit(QWidget* parent = nullptr);

  // Narrows the inner area (right edge) for the inner button while it is
  // shown; false when the editor has none.
  virtual bool UpdateEditRect(QRect& rect);
  virtual bool isFocusHandle(const QWidget* w) const { return w == this; }
  virtual bool setTextValue(const TCString& text);
  virtual TCString getTextValue() const;
  virtual bool setUCTextValue(const QString& text);
  virtual QString getUCTextValue() const;
  virtual QColor getColor() const;
  virtual void setColor(const QColor& color);
  virtual void enable(bool on) { setEnabled(on); }
  virtual void hideDropped() {}
  virtual bool haseDropped() const { return false; }

  void SetEditRect();
  bool isMasked() const { return !editMask_.isEmpty(); }
  bool isFilled(bool showMessage, const char* fieldName = nullptr) const;
  // The mask in the window framework's notation (see EditMask.h).
  QString editMask() const { return editMask_; }
  void setEditMask(const QString& vclMask);

  // Key-down handler: may change the key; a key set to 0 is consumed.
  std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
  void SetKeyEvent(std::function<void(QObject*, int&, Qt::KeyboardModifiers)> handler) {
    OnKeyDown = std::move(handler);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // Makes the inner drop-down button ("FButton") of the given width.
  QToolButton* addInnerButton(int width);
  // The button kept on the editor's right edge.
  void setInnerButton(QWidget* button);

 private:
  void placeButton();
  QString editMask_;
  QWidget* innerButton_ = nullptr;
};

// Trims characters up to the blank (codes 0-32) at both ends.
QString trimBlanks(const QString& text);

// The required-field rule: a hidden or disabled control counts as filled, a
// text of blanks as empty. With showMessage, the tab pages holding the control
// are opened (inner first), the message "Поле "<name>" необходимо заполнить!"
// (or "Данное поле ...") is shown and the control takes the focus.
bool checkFilled(QWidget* control, const TCString& text, bool showMessage, const char* fieldName = nullptr);
// The nearest tab page among the control's parents (the control itself not tested).
QWidget* GetParentTabSheet(const QWidget* control);
// The tab widget that holds a tab page.
QTabWidget* tabWidgetOfPage(const QWidget* page);
// The process-wide suffix of history keys ("" switches it off).
void SetHistKeySuffix(const TCString& suffix);
const TCString& histKeySuffix();
