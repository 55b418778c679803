// Searching the certificates of an open container by a record pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/db/db_client.h"
#include "api/flatapi/VyX509API.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "tests/api/csp/csp_fixture.h"

namespace {

// Runs name patterns against the certificates of a container and checks both the reported count
// and the identifiers handed to the callback. An identifier found this way then fetches the
// certificate's descriptor, so search and lookup are tested as a chain. An unknown identifier and
// a wrong handle must each give their own result code.
class CtxSearch : public csptest::CaAndUser {};

using Ids = std::vector<__VyX_CDSTUBigNum>;

// Copies each identifier into the vector behind data, so the results can be used after the search
// returns.
int collectId(void* data, const __VyX_CDSTUBigNum* id) {
  static_cast<Ids*>(data)->push_back(*id);
  return 0;
}

TEST_P(CtxSearch, PatternsSelectTheContainersCertificates) {
  const HVyXCnt h = user_.initHandle();
  const int inContainer = user_.container()->certificates().getCount();
  ASSERT_GE(inContainer, 2);  // the user's and the CA's

  // The counts rest on the names in the container: each common name starts with "CSP Test", but a
  // single organization fits "Velmar*", so the two-field row gives 1 only if both fields must
  // match.
  struct {
    const char* what;
    const char* cn;  // null: no pattern field
    const char* org;
    uint32_t count;
  } const cases[] = {{"an empty pattern", nullptr, nullptr, static_cast<uint32_t>(inContainer)},
                     {"a common name, case ignored", "csp test user", nullptr, 1},
                     {"a mask", "CSP Test*", nullptr, static_cast<uint32_t>(inContainer)},
                     {"two fields", "*", "Velmar*", 1},
                     {"no match", "Nobody", nullptr, 0}};
  for (const auto& c : cases) {
    TVyXObjectRec pattern;
    VyXRec_Clear(&pattern);
    if (c.cn != nullptr) VyXRec_setSubjectCommonName(&pattern, c.cn);
    if (c.org != nullptr) VyXRec_setSubjectOrganizationName(&pattern, c.org);
    Ids ids;
    // Starts nonzero so that the no-match row passes only if the search itself writes 0.
    uint32_t count = 99;
    ASSERT_EQ(VyX_SearchCertificatesInCtx(h, &pattern, collectId, &ids, &count), 0u) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(ids.size(), c.count) << c.what;
  }

  TVyXObjectRec pattern;
  VyXRec_Clear(&pattern);
  VyXRec_setSubjectCommonName(&pattern, "CSP Test User");
  Ids ids;
  ASSERT_EQ(VyX_SearchCertificatesInCtx(h, &pattern, collectId, &ids, nullptr), 0u);
  ASSERT_EQ(ids.size(), 1u);
  TVyXObjectRec rec;
  ASSERT_EQ(VyX_CtxGetCertificateDescriptor(h, &rec, &ids[0]), 0u);
  EXPECT_STREQ(rec.SubjectCommonName, "CSP Test User");
  EXPECT_STREQ(rec.SubjectOrganizationName, "Velmar Test");
  EXPECT_STREQ(rec.IssuerCommonName, "CSP Test CA");
  EXPECT_EQ(rec.ObjectClass, 2);

  // Three zero bytes match no certificate here.
  __VyX_CDSTUBigNum unknown{};
  unknown.length = 3;
  EXPECT_EQ(VyX_CtxGetCertificateDescriptor(h, &rec, &unknown), vyrc::kCertificateNotFound);
  EXPECT_EQ(VyX_CtxGetCertificateDescriptor(h ^ 0x1000, &rec, &ids[0]), vyrc::kInvalidHandle);
  EXPECT_EQ(VyX_SearchCertificatesInCtx(0, &pattern, collectId, &ids, nullptr), vyrc::kInvalidHandle);
}

INSTANTIATE_TEST_SUITE_P(Keys, CtxSearch, ::testing::Values("ec"));

}  // namespace
