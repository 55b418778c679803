/*
 * Shows the log lines of one operation in a modal dialog and returns how the user closed it.
 * showGrabbedLines skips an empty grabber, otherwise builds the form, passes the lines to setup
 * and runs it. setup writes each line both to the text view and to text_, and fitSize then
 * measures text_ to size the window. A form is filled once, after construction, because setup adds
 * to the document, to text_ and to the shown pictures without resetting them.
 */
#include "ctxviewer/app/TLogGrabViewForm.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/model/LogGrabber.h"

TLogGrabViewForm::TLogGrabViewForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TLogGrabViewForm");
  setWindowTitle(trText("Результат операции"));
  setMinimumHeight(145);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* middle = new QHBoxLayout();
  outer->addLayout(middle, 1);
  auto* pnl2 = new QWidget(this);
  pnl2->setObjectName("pnl2");
  auto* pics = new QVBoxLayout(pnl2);
  // The order matters: setup picks a picture by this index (0 question, 1 information, 2 error)
  // and shownPicture returns the index plus one.
  const QStyle::StandardPixmap kinds[3] = {QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxInformation,
                                           QStyle::SP_MessageBoxCritical};
  for (int i = 0; i < 3; ++i) {
    img_[i] = new QLabel(pnl2);
    img_[i]->setObjectName(QString("img%1").arg(i + 1));
    img_[i]->setFixedSize(48, 48);
    img_[i]->setPixmap(style()->standardIcon(kinds[i]).pixmap(48, 48));
    img_[i]->hide();
    pics->addWidget(img_[i]);
  }
  pics->addStretch(1);
  middle->addWidget(pnl2);
  auto* pnl3 = new QWidget(this);
  pnl3->setObjectName("pnl3");
  auto* col = new QVBoxLayout(pnl3);
  col->setContentsMargins(0, 0, 8, 0);
  panel1_ = new QWidget(pnl3);
  panel1_->setObjectName("Panel1");
  panel1_->setFixedHeight(8);
  col->addWidget(panel1_);
  re1_ = new QTextEdit(pnl3);
  re1_->setObjectName("re1");
  re1_->setReadOnly(true);
  re1_->setFrameShape(QFrame::NoFrame);
  re1_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette p = re1_->palette();
  p.setColor(QPalette::Base, colorFromBGR(0xFFFFFC));
  re1_->setPalette(p);
  col->addWidget(re1_, 1);
  lbl2_ = new QLabel(pnl3);
  lbl2_->setObjectName("lbl2");
  // The question comes from the caller; as plain text, angle brackets in it are shown and not
  // parsed as markup.
  lbl2_->setTextFormat(Qt::PlainText);
  lbl2_->setWordWrap(true);
  col->addWidget(lbl2_);
  middle->addWidget(pnl3, 1);
  pnl1_ = new QWidget(this);
  pnl1_->setObjectName("pnl1");
  auto* row = new QHBoxLayout(pnl1_);
  row->addStretch(1);
  btn1_ = new QPushButton(trText("Да"), pnl1_);
  btn1_->setObjectName("btn1");
  btn1_->setDefault(true);
  btn2_ = new QPushButton(trText("Нет"), pnl1_);
  btn2_->setObjectName("btn2");
  row->addWidget(btn1_);
  row->addWidget(btn2_);
  row->addStretch(1);
  outer->addWidget(pnl1_);
  connect(btn1_, &QPushButton::clicked, this, [this] { done(6); });
  // The same result as reject(), so Esc and closing the window count as the second button.
  connect(btn2_, &QPushButton::clicked, this, [this] { done(2); });
  resize(485, 120);
}

// isHidden() reads the explicit hide state, so the answer is also right before the dialog itself
// is on screen.
int TLogGrabViewForm::shownPicture() const {
  for (int i = 0; i < 3; ++i)
    if (!img_[i]->isHidden()) return i + 1;
  return 0;
}

void TLogGrabViewForm::setup(const TCLogGrabber& grabber, unsigned options, const char* caption,
                             const char* question) {
  const QString server = trText("Сервер");
  // Overwritten on each pass, so after the loop it tells about the last line only: an error
  // followed by an ordinary line gives the information picture, the reverse order gives the error
  // picture.
  bool lastIsError = false;
  const TCStringList& lines = grabber.lines();
  for (int i = 0; i < lines.getCount(); ++i) {
    const uint32_t code = static_cast<uint32_t>(lines.tagAt(i));
    const QString line = qs(lines.textAt(i));
    lastIsError = vyIsError(code);
    QColor color = Qt::black;
    if (lastIsError)
      color = QColor(0x80, 0, 0);
    else if (line.startsWith(server))
      color = QColor(0, 0, 0x80);
    // Lines come from libraries and outside data: plain text, never markup.
    QTextCharFormat format;
    format.setForeground(color);
    QTextCursor cursor(re1_->document());
    cursor.movePosition(QTextCursor::End);
    // A new document already has one empty block, which the first line uses; inserting a block
    // there too would leave a blank row on top.
    if (i > 0) cursor.insertBlock(QTextBlockFormat(), format);
    cursor.setBlockCharFormat(format);
    cursor.insertText(line, format);
    text_ += line + "\n";
  }
  int picture = 1;   // information
  // The question option wins over any error: options 2 + 4 still show the question picture.
  if (options & kLogViewQuestion)
    picture = 0;
  else if ((options & kLogViewError) || lastIsError)
    picture = 2;
  img_[picture]->show();
  // With one button only btn2_ is left, renamed to Ok, so the dialog then closes with 2 and never
  // with 6.
  if (!(options & kLogViewTwoButtons)) {
    btn1_->hide();
    btn2_->setText("Ok");
    btn2_->setDefault(true);
  }
  if (caption != nullptr && *caption) setWindowTitle(qs(caption));
  if (question != nullptr && *question)
    lbl2_->setText(qs(question));
  else
    lbl2_->hide();
  // Comes last because the measuring needs the whole text_ and the final hidden state of lbl2_.
  fitSize();
}

void TLogGrabViewForm::fitSize() {
  const QFontMetrics fm(re1_->font());
  int width = 485;
  auto measure = [&](int textWidth) {
    return fm.boundingRect(QRect(0, 0, std::max(textWidth, 50), 100000), Qt::TextWordWrap, text_);
  };
  const int fixed = 48 + 30;   // pictures panel and margins beside the text
  QRect r = measure(width - fixed);
  // Word wrap does not split a long word, so the measured width can exceed the column. With a
  // column of 485 - 78 = 407 and a word of 500, the width becomes 485 + 93 + 2 = 580.
  if (r.width() > width - fixed) width += r.width() - (width - fixed) + 2;
  auto heightFor = [&](int w) {
    const int textHeight = measure(w - fixed).height() + 8;
    return panel1_->height() + pnl1_->sizeHint().height() + textHeight +
           (lbl2_->isHidden() ? 0 : lbl2_->sizeHint().height()) + 4;
  };
  int height = heightFor(width);
  // Widens until the height is below half the width: at 485 a height of 300 is not below 242, so
  // 506 is tried next. The guard ends the search after 200 steps, or 4200 extra pixels, for very
  // long logs.
  for (int guard = 0; height >= width / 2 && guard < 200; ++guard) {
    width += 21;
    height = heightFor(width);
  }
  resize(width, std::max(height, 145));
}

int showGrabbedLines(const TCLogGrabber& grabber, unsigned options, const char* caption, const char* question) {
  // 1 is neither button's result, so a caller can tell that nothing was shown.
  if (grabber.lines().isEmpty()) return 1;
  TLogGrabViewForm form(activeOrMainForm());
  form.setup(grabber, options, caption, question);
  return form.exec();
}
