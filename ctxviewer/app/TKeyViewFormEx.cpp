/*
 * Shows an HTML page in a modal window with print and save commands, and can also ask the user to
 * go on or stop. showHtmlText builds the form, loads the page through setHtml, picks the buttons
 * with setButtonMode and returns the dialog result; confirmHtmlText reduces that to a bool.
 * setHtml also stores the text that printing and saving use, which may differ from the page on
 * screen. The context menu and the buttons trigger the same two actions, so both routes end in
 * onPrint or onSaveHtml.
 */
#include "ctxviewer/app/TKeyViewFormEx.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/components/WaitCursor.h"
#include "ctxviewer/framework/HtmlView.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"
#include "rtl/messages.h"

TKeyViewFormEx::TKeyViewFormEx(QWidget* owner) : QDialog(owner) {
  setObjectName("TKeyViewFormEx");
  setWindowTitle(trText("Просмотр"));
  resize(640, 520);
  auto* top = new QVBoxLayout(this);
  lbl1_ = new QLabel(this);
  lbl1_->setObjectName("lbl1");
  lbl1_->setAlignment(Qt::AlignCenter);
  lbl1_->setWordWrap(true);
  // The caption is shown as its characters, so markup inside it is not interpreted.
  lbl1_->setTextFormat(Qt::PlainText);
  lbl1_->setStyleSheet("color: navy; font-weight: bold;");
  lbl1_->hide();
  top->addWidget(lbl1_);
  body_ = new QVBoxLayout();
  top->addLayout(body_, 1);
  htmlLite1_ = newHtmlView(this);
  htmlLite1_->setObjectName("htmlLite1");
  // Clicking a link does not make the view load it, so the shown page stays in place.
  htmlLite1_->setOpenLinks(false);
  htmlLite1_->setFont(QFont("Tahoma", 8));
  applyHtmlBackground(htmlLite1_);
  body_->addWidget(htmlLite1_);

  printAction_ = new QAction(trText("Печатать"), this);
  printAction_->setObjectName("PrintAction");
  saveHtmlAction_ = new QAction(trText("Сохранить в HTML"), this);
  saveHtmlAction_->setObjectName("SaveHTMLAction");
  saveHtmlAction_->setToolTip(trText("Сохранить в HTML-файл"));
  connect(printAction_, &QAction::triggered, this, [this] { onPrint(); });
  connect(saveHtmlAction_, &QAction::triggered, this, [this] { onSaveHtml(); });
  htmlLite1_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(htmlLite1_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu lives only for this call, but the actions belong to the form and outlast it.
    QMenu menu(this);
    menu.addAction(printAction_);
    menu.addAction(saveHtmlAction_);
    menu.exec(htmlLite1_->mapToGlobal(at));
  });

  auto* bottom = new QHBoxLayout();
  top->addLayout(bottom);
  for (int i = 0; i < 6; ++i) {
    buttons_[i] = new QPushButton(this);
    buttons_[i]->setObjectName(QString("Button%1").arg(i + 1));
    // Push buttons in a dialog are auto-default, so Enter could press whichever has the focus.
    // With that off, Enter goes to the button that setButtonMode makes the default.
    buttons_[i]->setAutoDefault(false);
  }
  buttons_[0]->setText(trText("Закрыть"));
  buttons_[1]->setText(trText("Продолжить"));
  buttons_[1]->hide();
  buttons_[2]->hide();
  buttons_[3]->hide();
  buttons_[4]->setText(printAction_->text());
  buttons_[5]->setText(saveHtmlAction_->text());
  buttons_[5]->setToolTip(saveHtmlAction_->toolTip());
  connect(buttons_[4], &QPushButton::clicked, printAction_, &QAction::trigger);
  connect(buttons_[5], &QPushButton::clicked, saveHtmlAction_, &QAction::trigger);
  connect(buttons_[0], &QPushButton::clicked, this, &QDialog::reject);
  connect(buttons_[1], &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(buttons_[4]);
  bottom->addWidget(buttons_[5]);
  bottom->addStretch(1);
  // Left to right this gives Button2, Button3, Button4, Button1, so the closing button stands at
  // the far right.
  for (int i : {1, 2, 3, 0}) bottom->addWidget(buttons_[i]);

  store_ = new TCCompStorage(this);
  store_->setProperty("RegKey", QString("Software\\Velmar\\CX509"));
  store_->setProperty("ValueName", QString("%FORMNAME%"));
  store_->setProperty("StorePosition", true);
  printer_.setFromTo(1, 9999);
}

TKeyViewFormEx::~TKeyViewFormEx() = default;

// Takes the number used in the object names: 1 gives buttons_[0], 6 gives buttons_[5], and
// anything outside 1 to 6 gives null.
QPushButton* TKeyViewFormEx::button(int i) const { return i >= 1 && i <= 6 ? buttons_[i - 1] : nullptr; }

void TKeyViewFormEx::setHtml(const QString& html, const QString* remember) {
  htmlLite1_->setHtml(html);
  // Printing and saving work from this text. A caller can pass a separate version in remember;
  // otherwise the displayed page is used.
  htmlText_ = remember != nullptr ? *remember : html;
}

// Mode 0 offers a choice between accepting and rejecting, and mode 3 only closing. Any other mode
// just hides Button4 and leaves the rest as it was.
void TKeyViewFormEx::setButtonMode(int mode) {
  buttons_[3]->hide();
  if (mode == 0) {
    buttons_[1]->setText(trText("Выполнить"));
    buttons_[1]->show();
    buttons_[1]->setDefault(true);
    buttons_[0]->setText(trText("Прекратить"));
    buttons_[0]->setDefault(false);
    buttons_[2]->hide();
  } else if (mode == 3) {
    buttons_[0]->setText(trText("Закрыть"));
    buttons_[0]->setDefault(true);
    buttons_[1]->hide();
    buttons_[2]->hide();
  }
}

void TKeyViewFormEx::showTitleLabel(const QString& caption) {
  // The line breaks put a blank line above and below the caption.
  lbl1_->setText(" \n" + caption + " \n");
  lbl1_->show();
}

QString TKeyViewFormEx::printHtmlText() { return htmlText_; }
QString TKeyViewFormEx::saveHtmlText() { return htmlText_; }

void TKeyViewFormEx::printHtml(QPrinter& printer, const QString& html) {
  QTextDocument doc;
  // On paper a word is never cut (an e-mail address stays whole), and a
  // value keeps a blank from its label: the printed view's tables have no
  // cell padding of their own.
  QTextOption wrap = doc.defaultTextOption();
  wrap.setWrapMode(QTextOption::WordWrap);
  doc.setDefaultTextOption(wrap);
  // A default style sheet affects only HTML loaded after it is set, so this must come before
  // setHtml.
  doc.setDefaultStyleSheet("td { padding-right: 4px; }");
  {
    WaitCursor wait;
    doc.setHtml(html);
  }
  // Qt reports 0 to 0 when no page range is set. The upper bound 9999 stands for the end: a
  // three-page document prints pages 1 to 3.
  if (printer.fromPage() == 0 && printer.toPage() == 0) printer.setFromTo(1, 9999);
  doc.print(&printer);
}

void TKeyViewFormEx::onPrint() {
  const QString html = printHtmlText();
  if (html.isEmpty()) return;
  // The printer is a member, so the settings chosen here are offered again at the next print from
  // the same form.
  QPrintDialog dialog(&printer_, this);
  dialog.setMinMax(1, 9999);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dialog.exec() != QDialog::Accepted) return;
  printHtml(printer_, html);
}

// Returns false both when the user cancels the file dialog and when writing fails; only the
// failure shows a message.
bool TKeyViewFormEx::saveHtmlToFile(const QString& html, const char* title) {
  TCString file;
  if (!saveFileDialog(file, title, vlmTranslateString("HTML-файлы(*.html)|*.html"), "Html")) return false;
  const int written = saveStr(file.c_str(), u8(html).c_str());
  // A negative result is the error code; zero or more means the text was written.
  if (written >= 0) return true;
  vyShowErrorMessage(nullptr, rtlErrorCode(written), 0, "Сохранение в HTML-файл \"%s\"", file.c_str());
  return false;
}

void TKeyViewFormEx::onSaveHtml() {
  const QString html = saveHtmlText();
  if (html.isEmpty()) return;
  saveHtmlToFile(html, vlmTranslateString("Сохранить в HTML"));
}

void TKeyViewFormEx::keyPressEvent(QKeyEvent* e) {
  // Ctrl+Insert copies the view's selection even when a button has the focus. The key is consumed
  // here and not passed on to QDialog.
  if (e->key() == Qt::Key_Insert && (e->modifiers() & Qt::ControlModifier)) {
    htmlLite1_->copy();
    return;
  }
  QDialog::keyPressEvent(e);
}

int showHtmlText(const QString& html, int buttonMode, const char* title, const char* prefix, const QString* remember) {
  TKeyViewFormEx form(activeOrMainForm());
  const QString caption = qs(prefix) + " " + qs(title);
  form.setWindowTitle(caption);
  form.setHtml(html, remember);
  // The caption label appears in every mode but 3, where the window title alone carries the text.
  if (buttonMode != 3) form.showTitleLabel(caption);
  form.setButtonMode(buttonMode);
  return form.exec();
}

bool confirmHtmlText(const QString& html, int flag, const char* title, const char* prefix) {
  // Flag 1 selects mode 0, where Button2 can accept. Any other flag selects mode 3, whose visible
  // closing button rejects, so closing the window gives false.
  return showHtmlText(html, flag == 1 ? 0 : 3, title, prefix) == QDialog::Accepted;
}
