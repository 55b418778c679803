// The HTML views of requests, signed requests and revocation requests:
// outside values are escaped, and the signers and reject notes are shown.
#include <gtest/gtest.h>

#include <string>

#include "core/requests/req_fixture.h"
#include "core/requests/rev_req.h"
#include "core/requests/signed_req.h"

using pkitest::CertSpec;

namespace {

// Renders a request alone, then wrapped in a signed request, then a revocation request, and
// searches each HTML text for escaped names and section titles. The stages share one CA and one
// html string, which is cleared between views.
class RequestViews : public reqtest::ReqTest {};

TEST_F(RequestViews, EscapedAndComplete) {
  TVyX509* ca = make(CertSpec("ca", "/CN=View <CA>", "ec", pkitest::kCaExts));
  ASSERT_NE(ca, nullptr);
  auto key = newKey("ec", "owner");
  TVyX509Name name;
  name.addEntryByNid(NID_commonName, "<b>Owner & Co</b>");
  TVyX509Req req;
  TCString html;
  // Nothing has been created in req yet, so the view is just this placeholder.
  EXPECT_EQ(req.getView(html, false, nullptr).str(), "<<Запрос отсутствует>>");
  html.clear();
  ASSERT_EQ(req.create(key.get(), name, nullptr), 0u);
  req.getView(html, false, nullptr);
  EXPECT_NE(html.str().find("&lt;b&gt;Owner &amp; Co&lt;/b&gt;"), std::string::npos) << html.str();
  // The escaped form being present doesn't rule out a second, raw copy elsewhere in the page, so
  // that is checked separately.
  EXPECT_EQ(html.str().find("<b>Owner"), std::string::npos);
  for (const char* section : {"Владелец", "Открытый ключ", "Расширения", "Цифровая подпись"})
    EXPECT_NE(html.str().find(section), std::string::npos) << section;

  TVyXSignedReq signedReq(&req);
  ASSERT_EQ(signedReq.x509Sign(ca), 0u);
  signedReq.addCert(ca, true);
  // The note is itself a tag, so the search below proves escaping as well as presence.
  ASSERT_TRUE(signedReq.setRejectInfo("<script>", 1));
  html.clear();
  signedReq.getView(html, false, nullptr);
  EXPECT_NE(html.str().find("Регистрация запроса отклонена, пояснение:'&lt;script&gt;'"), std::string::npos)
      << html.str();
  EXPECT_NE(html.str().find("Запрос удостоверен"), std::string::npos);
  EXPECT_NE(html.str().find("View &lt;CA&gt;"), std::string::npos);

  TVyX509Rev entry = ca->makeRev(1, 0, 0, false);
  TVyXRevReq revocation(&entry);
  // The signed request's view already held the escaped CA name; left in place, it would satisfy
  // the next search by itself.
  html.clear();
  revocation.getView(html, false, nullptr);
  EXPECT_NE(html.str().find("View &lt;CA&gt;"), std::string::npos) << html.str();
  EXPECT_NE(html.str().find("ID заявки"), std::string::npos);
}

}  // namespace
