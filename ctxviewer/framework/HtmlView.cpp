/*
 * Makes HTML views; the style sheet affects only HTML set after it.
 */
#include "ctxviewer/framework/HtmlView.h"

#include <QTextBrowser>
#include <QTextDocument>

QTextBrowser* newHtmlView(QWidget* parent) {
  auto* view = new QTextBrowser(parent);
  view->document()->setDefaultStyleSheet("td { white-space: nowrap; }");
  return view;
}
