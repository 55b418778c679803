// The program's HTML views keep the bytes of a hex dump whole: the view of a
// 2048-bit RSA key, as the details pane shows it, laid out in a narrow view
// has every table cell on one line, each holding one byte in two digits.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

#include "core/x509/x509_html.h"
#include "ctxviewer/framework/HtmlView.h"
#include "ctxviewer/gui_test_env.h"

TEST(HtmlView, HexDumpBytesStayWholeInANarrowView) {
  EVP_PKEY* rsa = EVP_RSA_gen(2048);
  ASSERT_NE(rsa, nullptr);
  X509_PUBKEY* pub = nullptr;
  ASSERT_EQ(X509_PUBKEY_set(&pub, rsa), 1);
  TCString html;
  getX509PubKeyView(html, pub, false);
  X509_PUBKEY_free(pub);
  EVP_PKEY_free(rsa);

  std::unique_ptr<QTextBrowser> view(newHtmlView(nullptr));
  view->setHtml(QString::fromUtf8(html.c_str()));
  view->resize(260, 300);
  view->show();
  QApplication::processEvents();
  const QRegularExpression byte("^[0-9A-F]{2}$");
  int bytes = 0;
  for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
    if (byte.match(block.text()).hasMatch()) ++bytes;
  }
  EXPECT_GE(bytes, 256);  // the modulus, one byte a cell
  guitest::saveScreenshot(view.get(), "html_view_modulus");
}
