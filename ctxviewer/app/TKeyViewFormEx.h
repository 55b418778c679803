// A modal window that shows a ready HTML text, as a plain viewer (one
// "Закрыть" button) or as a confirmation ("Выполнить" / "Прекратить"), and
// prints it or saves it as HTML.
#pragma once

#include <QDialog>
#include <QPrinter>
#include <memory>

#include "rtl/TCString.h"

class QAction;
class QLabel;
class QPushButton;
class QTextBrowser;
class QVBoxLayout;
class TCCompStorage;

class TKeyViewFormEx : public QDialog {
  Q_OBJECT
 public:
  explicit TKeyViewFormEx(QWidget* owner = nullptr);
  ~TKeyViewFormEx() override;

  // Loads the HTML into the viewer; the remembered text is `remember` or,
  // without one, the HTML itself.
  void setHtml(const QString& html, const QString* remember = nullptr);
  // 0: confirmation; 3: plain view.
  void setButtonMode(int mode);
  // The label across the top of the window: " \n" + caption + " \n".
  void showTitleLabel(const QString& caption);

  QTextBrowser* viewer() const { return htmlLite1_; }
  QLabel* titleLabel() const { return lbl1_; }
  QPushButton* button(int i) const;
  QAction* printAction() const { return printAction_; }
  QAction* saveHtmlAction() const { return saveHtmlAction_; }
  // The printer the print action uses (tests direct it to a PDF file).
  QPrinter* printer() { return &printer_; }
  const QString& htmlText() const { return htmlText_; }

  // Prints an HTML text on the printer: the printer's page range, or pages 1 to 9999.
  static void printHtml(QPrinter& printer, const QString& html);
  // "Сохранить в HTML" of the views: asks for a file (the dialog titled
  // title) and writes the page there; a failed write is shown with the
  // file's name. True when the page was saved.
  static bool saveHtmlToFile(const QString& html, const char* title);

 protected:
  // What the print and save actions work on; empty: nothing happens.
  virtual QString printHtmlText();
  virtual QString saveHtmlText();
  void onPrint();
  void onSaveHtml();
  void keyPressEvent(QKeyEvent* e) override;

  QVBoxLayout* body_;          // holds the viewer (or a derived form's page control)
  QTextBrowser* htmlLite1_;
  TCCompStorage* store_;

 private:
  QLabel* lbl1_;
  QPushButton* buttons_[6];
  QAction* printAction_;
  QAction* saveHtmlAction_;
  QPrinter printer_;
  QString htmlText_;
};

// Creates the window, shows the HTML modally with caption prefix + " " + title
// and the button mode, and returns the modal result.
int showHtmlText(const QString& html, int buttonMode, const char* title, const char* prefix,
                 const QString* remember = nullptr);
// Mode 0 when `flag` is 1, else 3; true when accepted.
bool confirmHtmlText(const QString& html, int flag, const char* title, const char* prefix);
