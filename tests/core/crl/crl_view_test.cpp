// Captions, HTML views and the text dump of CRLs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/crl/crl_fixture.h"
#include "core/crl/crl_object.h"
#include "core/ext/ext_fixture.h"
#include "core/objects/class_table.h"
#include "tests/support/file_contents.h"

using crltest::CrlTest;

namespace {

}  // namespace

TEST(CrlView, Captions) {
  TVyXCrl full, delta;
  delta.setBaseCrlNumber(1);
  EXPECT_EQ(full.crlCapt(false), "СОС");
  EXPECT_EQ(delta.crlCapt(true), "Дельта-СОС");
  EXPECT_EQ(delta.crlCapt(false), "дельта-СОС");
  TVyXCrl archival(kVyXClassArchivalCrl);
  // The order of these calls matters: the capitalised form is asked for first, so the later
  // lower-case request still returns it. The plain delta above switches case from call to call.
  archival.setBaseCrlNumber(1);
  EXPECT_EQ(archival.crlCapt(true), "Архивный дельта-СОС");
  EXPECT_EQ(archival.crlCapt(false), "Архивный дельта-СОС");  // kept until the class is set
  archival.setClass(kVyXClassArchivalCrl);
  EXPECT_EQ(archival.crlCapt(false), "архивный дельта-СОС");
  // With no issuer certificate and no linked delta the title is empty; the next test sets both and
  // gets one.
  EXPECT_TRUE(full.tCapt().empty());
}

TEST_F(CrlTest, FullViewOfABaseWithItsDelta) {
  TVyX509 ca(TCString(f_.path("ca.pem")));
  TCPrivateEVPKey key(pkitest::loadKeyFile(f_.path("ca.key")), false);
  // The CA certificate goes in with the key because issue() refuses a CSP that has none.
  KeyCsp csp(&key, &ca);
  TVyXCrl base, delta;
  TVyX509Rev held(TCASN1Integer(static_cast<long>(0x0A)), TCASN1Time(static_cast<time_t>(1700000000), false));
  held.setReason(6);
  ASSERT_TRUE(base.addRev(held));
  // Two hours ago; the other time passed to issue() is one hour earlier still, so the two stay in
  // order.
  const long past = static_cast<long>(time(nullptr)) - 7200;
  ASSERT_EQ(base.issue(&csp, past, past - 3600), 0u);  // its nextUpdate is past
  // Linking after the base is issued and before the delta is gives the delta the higher number,
  // which the base needs to count the delta's entries.
  base.assignDeltaCrl(&delta);
  ASSERT_TRUE(delta.addRev(TVyX509Rev(TCASN1Integer(static_cast<long>(0x0B)), TCASN1Time())));
  ASSERT_EQ(delta.issue(&csp, 0, 0), 0u);

  TVyXCrl linked, itsDelta;
  linked.setIssuerCrt(&ca);
  linked.assignDeltaCrl(&itsDelta);
  EXPECT_TRUE(linked.tCapt().startsWith("Базовый")) << linked.tCapt().c_str();
  TCString page;
  base.htmlView(page, false);
  const std::string html = page.str();
  // Both offsets are kept: they prove the order of the parts, and deltaPart later limits a search
  // to the delta's half, where the base's own validity row cannot match.
  const size_t basePart = html.find("Информация о базовом списке");
  const size_t deltaPart = html.find("Информация о дельта-списке");
  ASSERT_NE(basePart, std::string::npos);
  ASSERT_NE(deltaPart, std::string::npos);
  EXPECT_LT(basePart, deltaPart);
  EXPECT_NE(html.find("<font color=\"red\">"), std::string::npos);  // the base is out of date
  EXPECT_NE(html.find("<td>0A</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>_</td>"), std::string::npos);  // no invalidity date
  // The delta has no nextUpdate: no validity row in its part.
  EXPECT_EQ(html.find("Актуален до", deltaPart), std::string::npos);
  TCString shortView;
  delta.getView(shortView, false, nullptr);
  EXPECT_TRUE(shortView.contains("Количество элементов"));
  EXPECT_TRUE(shortView.contains("CRL Test CA"));

  // The folder must already exist: a missing one makes the dump return false.
  EXPECT_TRUE(base.makeDump(f_.dir().c_str(), "test"));
  EXPECT_FALSE(base.makeDump(f_.path("missing/folder").c_str(), nullptr));
}

TEST(CrlView, DumpsAndPagesOfEmptyCrls) {
  exttest::TempDir dir;
  TVyXCrl crl;
  crl.createCrl(nullptr, 0, 0);
  crltest::signWithNewKey(crl);
  ASSERT_TRUE(crl.makeDump((dir / ".").c_str(), nullptr));
  // makeDump picks the file name itself, so the folder is scanned for the "crl_" prefix. If
  // nothing matches, dump stays empty and the checks below fail.
  std::string dump;
  for (const auto& e : std::filesystem::directory_iterator(dir / "."))
    if (e.path().filename().string().rfind("crl_", 0) == 0) dump = vytest::FileText(e.path());
  EXPECT_NE(dump.find("Дамп списка отозванных сертификатов:\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Список отзыва пуст.\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Дата следующего обновления: Нет"), std::string::npos) << dump;

  // Unlike the CRL above, this one never went through createCrl; saving still succeeds, and the
  // page is a lone newline.
  TVyXCrl none;
  const std::string page = dir / "empty.html";
  ASSERT_TRUE(none.saveToHtml(page.c_str()));
  EXPECT_EQ(vytest::FileText(page), "\n");
}
