/*
 * Shows a modal message form and turns its answer into a modal result or a Windows message-box
 * number. The entry points lead to showMessageViewEx, which makes a fresh form on the GUI thread,
 * calls setup and returns what exec gives. The kButtons table ties the parts together: a button's
 * bit is its index, its modal result closes the form, and messageBoxView looks that result up
 * again for the number its caller expects.
 */
#include "ctxviewer/framework/MessageView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include "ctxviewer/framework/gui_thread.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/messages.h"

namespace {

// One button: its untranslated caption, the result the form closes with, and the number
// messageBoxView returns for it, 0 for buttons that no set there uses.
struct ButtonEntry {
  const char* caption;
  int modalResult;
  int boxResult;
};

// Indexed by the button bit.
const ButtonEntry kButtons[] = {
    {"Да", mrYes, 6},          {"Нет", mrNo, 7},          {"Принять", mrOk, 1},
    {"Отменить", mrCancel, 2}, {"Прекратить", mrAbort, 3}, {"Повторить", mrRetry, 4},
    {"Игнорировать", mrIgnore, 5}, {"Все", mrAll, 0},     {"Нет для всех", mrNoToAll, 0},
    {"Да для всех", mrYesToAll, 0}, {"Справка", mrNone, 0}, {"Закрыть", mrClose, 8},
};
constexpr int kButtonWidth = 75;

const ButtonEntry* entryOfResult(int modalResult) {
  for (const auto& e : kButtons)
    if (e.modalResult == modalResult) return &e;
  return nullptr;
}

// Layout of the form (client coordinates).
constexpr int kButtonPanelHeight = 36;
constexpr int kPicturePanelWidth = 81;
constexpr int kTopPanelHeight = 11;
constexpr int kTextRightMargin = 10;
constexpr int kMinHeight = 132;

// An open modal dialog comes before the active window, so that a message raised from a dialog lies
// over it and not over the window behind.
QWidget* ownerWindow() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

}  // namespace

TMessageViewForm::TMessageViewForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(trText("Внимание!"));
  resize(439, 114);
  pnl1_ = new QWidget(this);
  picture_ = new QLabel(this);
  picture_->setAlignment(Qt::AlignCenter);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txt1_ = new QLabel;
  txt1_->setObjectName("txt1");
  txt1_->setTextFormat(Qt::PlainText);
  txt1_->setWordWrap(true);
  txt1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The scroll area takes ownership of the label here, which is why it was made without a parent.
  scroll_->setWidget(txt1_);
}

void TMessageViewForm::setup(const QString& text, int kind, unsigned buttons, const QString& caption) {
  static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                 QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
  if (kind >= 0 && kind <= 3) picture_->setPixmap(style()->standardIcon(icons[kind]).pixmap(48, 48));
  picture_->setVisible(kind >= 0 && kind <= 3);
  setWindowTitle(caption);
  txt1_->setText(text);
  // The text is fitted before the buttons are made: makeButtons compares its row with the width
  // set here and places the panel by the height.
  fitText(text);
  makeButtons(buttons);
}

// The form grows in 21-pixel steps until the text's height is below a third of
// the width; it never grows past the screen, and a longer text then scrolls.
void TMessageViewForm::fitText(const QString& text) {
  QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const int maxW = avail.width() * 9 / 10, maxH = avail.height() * 9 / 10;
  int clientW = 439, clientH = 114;
  QFontMetrics fm(txt1_->font());
  for (;;) {
    int textW = clientW - kPicturePanelWidth - kTextRightMargin;
    // The height given is practically unlimited, so only the width forces a wrap; a result wider
    // than textW means a word that cannot be broken, and the form widens to hold it.
    QRect r = fm.boundingRect(QRect(0, 0, textW, 1 << 20), Qt::TextWordWrap, text);
    int needed = kButtonPanelHeight + kTopPanelHeight + r.height() + 4;
    if (r.width() > textW) clientW = std::min(maxW, clientW + r.width() - textW + 2);
    // A text 120 pixels high needs 36 + 11 + 120 + 4 = 171. A third of 439 is 146, so if the
    // wrapping did not change, four steps would lead to 523, whose third is 174.
    if (needed < clientW / 3 || clientW + 21 > maxW) {
      clientH = std::min(std::max(needed, kMinHeight), maxH);
      break;
    }
    clientW += 21;
  }
  setFixedSize(clientW, clientH);
  picture_->setGeometry(10, 0, 48, 48);
  scroll_->setGeometry(kPicturePanelWidth, kTopPanelHeight, clientW - kPicturePanelWidth - kTextRightMargin,
                       clientH - kTopPanelHeight - kButtonPanelHeight);
  pnl1_->setGeometry(0, clientH - kButtonPanelHeight, clientW, kButtonPanelHeight);
}

void TMessageViewForm::makeButtons(unsigned buttons) {
  std::vector<QPushButton*> made;
  QPushButton* cancel = nullptr;
  for (int bit = 0; bit <= mbClose; ++bit) {
    if (!(buttons & (1u << bit))) continue;
    const ButtonEntry& e = kButtons[bit];
    auto* b = new QPushButton(trText(e.caption), pnl1_);
    int result = e.modalResult;
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    // With autoDefault off, Enter goes to the Yes or OK button and not to whichever button has the
    // focus.
    b->setAutoDefault(false);
    b->setDefault(result == mrYes || result == mrOk);
    if (result == mrAbort || result == mrClose) cancel = b;
    made.push_back(b);
  }
  if (made.size() == 1) cancel = made.front();
  cancelResult_ = -1;
  for (int bit = 0; cancel && bit <= mbClose; ++bit)
    if (cancel->text() == trText(kButtons[bit].caption)) cancelResult_ = kButtons[bit].modalResult;
  // Right-aligned in table order, 12 pixels apart; the form widens when they do not fit.
  int step = kButtonWidth + 12;
  // Five buttons need 5 * 87 + 2 = 437 and fit the starting width of 439; six need 524 and widen
  // the form to 536.
  int needed = static_cast<int>(made.size()) * step + 2;
  if (needed > width()) {
    setFixedSize(needed + 12, height());
    pnl1_->setGeometry(0, height() - kButtonPanelHeight, width(), kButtonPanelHeight);
  }
  int x = pnl1_->width() - 2;
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    (*it)->setGeometry(x - step, 6, kButtonWidth, 25);
    x -= step;
  }
}

void TMessageViewForm::keyPressEvent(QKeyEvent* e) {
  // Esc is consumed even when it has no answer; passed on, QDialog would call reject and close the
  // form with mrCancel.
  if (e->key() == Qt::Key_Escape) {
    if (cancelResult_ >= 0) done(cancelResult_);
    return;
  }
  QDialog::keyPressEvent(e);
}

int showMessageViewEx(const QString& text, int kind, unsigned buttons, const QString& caption) {
  // The owner is looked up and the form built inside the call, since widgets belong to the GUI
  // thread; capturing by reference works because the caller waits for the answer.
  return onGuiThread([&] {
    TMessageViewForm form(ownerWindow());
    form.setup(text, kind, buttons, caption);
    return form.exec();
  });
}

int showMessageView(const QString& text, int kind, unsigned buttons, int /*helpContext*/) {
  static const char* captions[] = {"Предупреждение", "Ошибка", "Информация", "Подтверждение"};
  QString caption = kind >= 0 && kind <= 3 ? trText(captions[kind]) : QString();
  return showMessageViewEx(text, kind, buttons, caption);
}

// The low four bits of style choose the button set and the next four the kind: 0x24 gives a
// question with Yes and No, and Yes comes back as 6. A style without a known picture is shown as
// an error.
int messageBoxView(void* /*window*/, const char* text, const char* caption, unsigned style) {
  int kind = mkError;
  switch (style & 0xF0) {
    case 0x20: kind = mkConfirmation; break;
    case 0x30: kind = mkWarning; break;
    case 0x40: kind = mkInformation; break;
    default: break;
  }
  static const unsigned sets[] = {
      msgButton(mbOK),
      msgButton(mbOK) | msgButton(mbCancel),
      msgButton(mbAbort) | msgButton(mbRetry) | msgButton(mbIgnore),
      msgButton(mbYes) | msgButton(mbNo) | msgButton(mbCancel),
      msgButton(mbYes) | msgButton(mbNo),
      msgButton(mbRetry) | msgButton(mbCancel),
      msgButton(mbOK) | msgButton(mbCancel) | msgButton(mbRetry),
  };
  unsigned buttons = (style & 0xF) < 7 ? sets[style & 0xF] : msgButton(mbOK);
  int result = showMessageViewEx(qs(text), kind, buttons, qs(caption));
  const ButtonEntry* e = entryOfResult(result);
  return e ? e->boxResult : 8;
}

int messageViewShowMessage(const char* text, int isError) {
  return messageBoxView(nullptr, text, vlmTranslateString(isError ? "Ошибка!" : "Внимание!"),
                        isError ? 0x10 : 0x30);
}

void installMessageView() { vySetShowMessageFunc(&messageViewShowMessage, nullptr); }
