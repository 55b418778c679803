// The certificate page and the HTML building blocks: markup in certificate
// fields reaches the page as text (checked with `xmllint --html`), the
// printed and screen forms, dates and status colours, key and signature tables.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "core/common/html_view_settings.h"
#include "core/common/shared_texts.h"
#include "core/ext/x509v3_ext.h"
#include "core/keys/dstu_asn1.h"
#include "core/oid/national_objects.h"
#include "core/support/openssl_pki.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "rtl/translate.h"
#include "tests/support/oracle.h"

using pkitest::caDate;
using pkitest::CertPtr;
using pkitest::CertSpec;

namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Pages are judged in two ways: by plain substring search, and by an HTML parser where it matters
// whether a character became markup.
class CertView : public pkitest::CertTest {
 protected:
  // xmllint's reading of the page: its text, or the answer of an XPath expression.
  std::string xmllint(const std::string& page, const std::string& xpath, int* status) {
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before xmllint opens it. The charset in the meta tag makes the parser read the
    // Cyrillic bytes as UTF-8.
    std::ofstream(f_.path("page.html"))
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>" << page
        << "</html>";
    // The expression stands in single quotes on the command line, so it must not contain one
    // itself.
    return keytest::run("xmllint --html --xpath '" + xpath + "' " + f_.path("page.html"), status);
  }
};

}  // namespace

TEST_F(CertView, MarkupFromCertificateFieldsIsShownAsText) {
  VY_NEED_ORACLE(vytest::Oracle::kXmllint);
  // The name ends in an unclosed tag, which would swallow the page text after it if it were
  // written out raw.
  const std::string cn = "<b onclick=\"steal()\">Тарас & \"Шевченко\"<i";
  const std::string org = "A&B <script>alert(1)</script>";
  // A slash separates the parts of the subject, so those inside the organisation are escaped:
  // "</script>" is passed as "<\/script>".
  CertPtr cert(load({"markup", "/CN=" + cn + "/O=" + std::regex_replace(org, std::regex("/"), "\\/"), "ec",
                     "subjectAltName=DNS:x.example,email:\"<tt>me&you</tt>\"@example.org\nsubjectKeyIdentifier=hash"}));
  ASSERT_TRUE(cert);
  cert->getStatus();
  TCString page;
  cert->getView(page, false, nullptr);
  int status = -1;
  const std::string text = xmllint(page.str(), "string(//body)", &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find(cn), std::string::npos) << text;
  EXPECT_NE(text.find(org), std::string::npos) << text;
  EXPECT_NE(text.find("<tt>me&you</tt>"), std::string::npos) << text;
  // Each expression looks for an element or attribute that one of the fields would create: onclick
  // and i from the common name, script from the organisation, tt from the e-mail address. xmllint
  // ends its number with a newline, hence "0\n".
  for (const char* injected : {"count(//*[@onclick])", "count(//script)", "count(//tt)", "count(//i)"}) {
    SCOPED_TRACE(injected);
    EXPECT_EQ(xmllint(page.str(), injected, &status), "0\n");
  }
  // A caption given by the caller is text too.
  TCString captioned;
  cert->getView(captioned, false, "<i>caption</i>");
  EXPECT_EQ(xmllint(captioned.str(), "count(//i)", &status), "0\n");
  EXPECT_NE(xmllint(captioned.str(), "string(//body)", &status).find("<i>caption</i>"), std::string::npos);
}

TEST_F(CertView, PrintedAndScreenForms) {
  f_.make({"root", "/CN=Root", "rsa", pkitest::kCaExts});
  CertPtr cert(load({"owner", "/CN=Owner", "ec", pkitest::kLeafExts, "root"}));
  ASSERT_TRUE(cert);
  // Reason 6 is certificateHold in X.509, which is why the page below shows the status as blocked,
  // in gray.
  cert->setRevoked(6, 1700000000);
  cert->getStatus();
  TCString screen, screen2, print;
  cert->getView(screen, false, nullptr);
  // getView leaves the cell padding in a global setting: 2 after the screen form and 0 after the
  // printed one. Its value therefore depends on which view was made last.
  EXPECT_EQ(getHtmlCellPadding(), 2);
  cert->getView(screen2, false, nullptr);
  EXPECT_EQ(screen.str(), screen2.str()) << "the revocation time is shown, not changed";
  EXPECT_EQ(cert->revoked_t(), 1700000000);
  cert->getView(print, true, nullptr);
  EXPECT_EQ(getHtmlCellPadding(), 0);
  EXPECT_TRUE(screen.startsWith("<body rigthmargin=\"10\">"));
  EXPECT_TRUE(screen.endsWith("</body>"));
  EXPECT_NE(screen.pos("cellpadding=2"), -1);
  // The text after << is built only when the check fails, that is when pos has found a match, so
  // it shows the surroundings of that match.
  EXPECT_EQ(print.pos("cellpadding=2"), -1) << print.subString(print.pos("cellpadding=2") - 200, 300).c_str();
  EXPECT_NE(screen.pos("Cтатус:"), -1);
  EXPECT_NE(screen.pos("<font color = gray>"), -1) << "blocked";
  // The page gives the time in the local zone, so the expected text is converted the same way and
  // the test holds in whatever zone it runs.
  EXPECT_NE(screen.pos(dateTimeStr(gmToLocal(1700000000), true).c_str()), -1);
  EXPECT_NE(screen.pos("Свойства"), -1);
  // The status and the properties belong to the screen form alone.
  EXPECT_EQ(print.pos("Cтатус:"), -1);
  EXPECT_EQ(print.pos("Свойства"), -1);
  EXPECT_NE(screen.pos(cert->getSerial().toHex().c_str()), -1);
  EXPECT_NE(screen.pos("Информация о сертификате"), -1);
  const std::string algorithm = std::string("Алгоритм : </b></td><td>") + VyX_OBJ_nid2ln(cert->signID_nid());
  EXPECT_NE(screen.pos(algorithm.c_str()), -1) << screen.c_str();

  TCString titled;
  // A caption from the caller appears in bold as the page title.
  cert->getView(titled, false, "Мой заголовок");
  EXPECT_NE(titled.pos("<b>Мой заголовок</b>"), -1);

  TVyX509 empty;
  TCString none;
  empty.getView(none, false, nullptr);
  // The whole string is compared: a certificate object without content yields this notice and no
  // body tag around it.
  EXPECT_EQ(none.str(), "<<Сертификат отсутствует>>");
}

TEST_F(CertView, DatesAndStatusColours) {
  f_.make({"root", "/CN=Root", "ec", pkitest::kCaExts});
  // The two certificates lie on either side of today, days 2 to 9 and days -9 to -2, so one date
  // of each is out of bounds: the start of the first and the end of the second.
  CertPtr later(load({"later", "/CN=Later", "ec", pkitest::kLeafExts, "root", caDate(2), caDate(9)}));
  CertPtr past(load({"past", "/CN=Past", "ec", pkitest::kLeafExts, "root", caDate(-9), caDate(-2)}));
  ASSERT_TRUE(later && past);
  TCString a, b;
  later->getStatus();
  past->getStatus();
  later->getView(a, false, nullptr);
  past->getView(b, false, nullptr);
  // The expected dates go through the same toPretty call with the same arguments, so the check
  // concerns the colour and not the date format.
  const std::string from = later->getNotBefore().toPretty(true, true).str();
  const std::string to = past->getNotAfter().toPretty(true, true).str();
  EXPECT_NE(a.pos(("<font color =\"green\">" + from).c_str()), -1) << a.c_str();
  EXPECT_NE(b.pos(("<font color =\"red\">" + to).c_str()), -1) << b.c_str();
  EXPECT_NE(a.pos("<font color = teal>"), -1);
  EXPECT_NE(b.pos("<font color = maroon>"), -1);
}

TEST(HtmlBlocks, HexTablesAndKeys) {
  unsigned char bytes[70];
  for (int i = 0; i < 70; ++i) bytes[i] = static_cast<unsigned char>(i);
  setDefHTMLCellPadding(2);
  TCString table;
  // With 34 bytes to a row, 70 bytes make rows of 34, 34 and 2. The last row holds bytes 68 and
  // 69, printed as 44 and 45 in hex.
  htmlHexTable(table, bytes, 70, 34);
  EXPECT_TRUE(table.startsWith("<table cellspacing=0 cellpadding=2><tr><td>00</td><td>01</td>"));
  EXPECT_EQ(count(table.str(), "<tr>"), 3);
  EXPECT_TRUE(table.endsWith("<tr><td>44</td><td>45</td></tr></table>")) << table.c_str();
  // The setter returns the previous padding, which proves the 2 set above and puts 0 in its place
  // in one call.
  EXPECT_EQ(setDefHTMLCellPadding(0), 2);

  // An RSA key: the exponent as a number, the modulus as 8 rows of 32 bytes.
  EVP_PKEY* rsa = EVP_RSA_gen(2048);
  ASSERT_NE(rsa, nullptr);
  X509_PUBKEY* pub = nullptr;
  // X509_PUBKEY_set allocates the structure for a null pointer and takes its own hold on the key,
  // so both are freed separately below.
  X509_PUBKEY_set(&pub, rsa);
  TCString view;
  getX509PubKeyView(view, pub, false);
  EXPECT_NE(view.pos("<td> 0x10001</td>"), -1) << view.c_str();
  // A 2048-bit modulus is 256 bytes, or 8 times 32. A leading zero byte in the table would make
  // 257 and add a ninth row.
  EXPECT_EQ(count(view.str(), "<tr>"), 2 + 8) << "two label rows, eight rows of modulus bytes";
  X509_PUBKEY_free(pub);
  EVP_PKEY_free(rsa);

  EVP_PKEY* ec = EVP_EC_gen("P-256");
  X509_PUBKEY* ecPub = nullptr;
  X509_PUBKEY_set(&ecPub, ec);
  TCString ecView;
  getX509PubKeyView(ecView, ecPub, false);
  // The curve asked for as P-256 is shown under its OpenSSL name, in capitals.
  EXPECT_NE(ecView.pos("<br>ASN1 OID  PRIME256V1"), -1) << ecView.c_str();
  X509_PUBKEY_free(ecPub);
  EVP_PKEY_free(ec);

  TCString broken;
  // A missing key gives a message in red instead of a table.
  getX509PubKeyView(broken, nullptr, false);
  EXPECT_NE(broken.pos("font color=red"), -1);
}

TEST_F(CertView, RevocationCaptions) {
  CertPtr cert(load({"c", "/CN=C", "ec", "keyUsage=digitalSignature"}));
  ASSERT_TRUE(cert);
  // The wording follows the X.509 reason code: 6 (certificateHold) blocks, 8 (removeFromCRL)
  // restores, and 1 stands here for a plain revocation.
  struct Row {
    int reason;
    const char* verb;
  } rows[] = {{6, "заблокирован"}, {8, "возобновлен"}, {1, "отозван"}};
  for (const Row& r : rows) {
    TCString caption;
    getRevokedCertCaption(cert.get(), r.reason, caption);
    EXPECT_EQ(caption.str(), std::string("Информация об сертификате ключа ЭП, который будет ") + r.verb);
  }
  // The preset text tells an untouched string from an emptied one: without a certificate the
  // caption must stay as it was.
  TCString none("kept");
  getRevokedCertCaption(nullptr, 1, none);
  EXPECT_EQ(none.str(), "kept");
}

TEST_F(CertView, EnglishTitle) {
  CertPtr cert(load({"e", "/CN=E", "ec", "keyUsage=digitalSignature"}));
  ASSERT_TRUE(cert);
  // The language is global. It is switched back to 0 right after the page is made, before the
  // check, so the other tests see their usual texts.
  initTranslationSystem(f_.path("no-translations").c_str(), 1);
  TCString page;
  cert->getView(page, false, nullptr);
  initTranslationSystem(f_.path("no-translations").c_str(), 0);
  EXPECT_NE(page.pos("Information about the  ЭП certificate"), -1) << page.c_str();
}

// DSTU 4145 parameters are decoded and shown by the core itself, engine or not.
TEST(HtmlBlocks, DstuParameterViews) {
  DSTU_KEYS* keys = DSTU_KEYS_new();
  ASSERT_NE(keys, nullptr);
  keys->params = DSTU_AlgorithmParameters_new();
  // With nullptr as the last argument the views below report the ДКЕ as the default one.
  ASSERT_EQ(initDSTU_Params(keys->params, vyNid(VyObj::AgreementCurve), nullptr), 0u);
  keys->nid = vyNid(VyObj::Dstu4145le);
  X509_ALGOR* alg = dstu_alg_encode(keys);
  ASSERT_NE(alg, nullptr);
  const std::string curve = VyX_OBJ_nid2ln(vyNid(VyObj::AgreementCurve));
  TCString html;
  getX509AlgParsView(html, alg, false);
  EXPECT_NE(html.pos(("<td>Именованная кривая :" + curve + "</td>").c_str()), -1) << html.c_str();
  EXPECT_NE(html.pos("ДКЕ: <font color=green>по-умолчанию</font>"), -1) << html.c_str();
  TCString noSbox;
  // The last argument set to true leaves the ДКЕ out of the same parameters.
  getX509AlgParsView(noSbox, alg, true);
  EXPECT_EQ(noSbox.pos("ДКЕ"), -1);
  TCString plain;
  // The plain view reads the key structure itself, not the encoded algorithm, and gives lines of
  // text without markup.
  getX509PubPlainView(plain, keys);
  EXPECT_EQ(plain.str(), "Параметры алгоритма:\n Именованная кривая : " + curve + "\n  Используется ДКЕ по-умолчанию.\n");
  X509_ALGOR_free(alg);
  DSTU_KEYS_free(keys);
}
