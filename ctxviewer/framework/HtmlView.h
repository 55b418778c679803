// The program's HTML views of PKI objects. A table cell never breaks its
// text: the bytes of a hex dump (a modulus, a key, a signature) stay whole
// in a narrow view, which scrolls instead.
#pragma once

class QTextBrowser;
class QWidget;

QTextBrowser* newHtmlView(QWidget* parent);
