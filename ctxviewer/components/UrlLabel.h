// A static text that behaves as a hyperlink: a click opens the service
// prefix followed by the caption (http, https and mailto addresses only),
// and with Animate the label shows hover, pressed and visited states.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <functional>

class QTimer;
class TUrlLabel;

// Colours and font styles of the states (font styles are QFont flags:
// bold, italic, underline, strike-out).
class TUrlAnimateStyle : public QObject {
  Q_OBJECT
 public:
  struct FontStyle {
    bool bold = false, italic = false, underline = false, strikeOut = false;
    bool operator==(const FontStyle&) const = default;
  };
  explicit TUrlAnimateStyle(TUrlLabel* label);

  FontStyle NormalStyle, MouseMoveStyle, VisitedStyle, VisitedMouseMoveStyle;
  QColor NormalColor;
  QColor MouseMoveColor{0, 0, 255};
  QColor VisitedColor{128, 0, 128};
  QColor VisitedMouseMoveColor{255, 0, 255};
  QColor ClickColor{255, 0, 0};

  QColor GetColor() const;
  FontStyle GetFontStyle() const;
  QColor GetMoveColor() const;
  FontStyle GetMoveStyle() const;
  // These two also apply the value to the label at once.
  void SetNormalStyle(const FontStyle& s);
  void SetNormalColor(const QColor& c);

 private:
  TUrlLabel* label_;
};

class TUrlLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString ServicePrefix READ GetPrefix WRITE SetPrefix)
  Q_PROPERTY(bool Animate READ animate WRITE SetAnimate)

 public:
  explicit TUrlLabel(QWidget* parent = nullptr);
  ~TUrlLabel() override;

  QString GetPrefix() const { return prefix_; }
  void SetPrefix(const QString& p) { prefix_ = p; }
  bool animate() const { return timer_ != nullptr; }
  void SetAnimate(bool on);
  TUrlAnimateStyle* Animation() const { return style_; }
  bool visited() const { return visited_; }
  void SetVisited(bool on);
  bool containsMouse() const { return inside_; }
  void SetContainMouse(bool inside);
  QColor fontColor() const;
  void applyLook(const TUrlAnimateStyle::FontStyle& s, const QColor& c);
  // Opens the address (the prefix and the caption) unless a click handler
  // was assigned, which then runs alone.
  void dblClick();
  void urlTimer();

  // A click handler assigned by the form; it replaces the opening.
  std::function<void(QObject* sender)> OnClick;
  std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)> OnMouseDown;
  std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)> OnMouseUp;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QString prefix_;
  TUrlAnimateStyle* style_;
  QTimer* timer_ = nullptr;
  bool visited_ = false;
  bool inside_ = false;
  bool pressed_ = false;
};

// Opens http, https and mailto addresses with the desktop; anything else is
// refused and logged (false).
bool openUrlSafely(const QString& address);
