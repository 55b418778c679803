// The context functions over containers that `openssl pkcs12 -export` made:
// the text protocol of views, objects by key type, rights from the extended
// key usages openssl wrote, certificates by identifier text, the update
// bracket.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "rtl/textutil.h"
#include "tests/api/csp/csp_fixture.h"
#include "tests/support/file_contents.h"

namespace {

// Each test gets its own authority, user certificate and container file, with the container
// already loaded. Tests may therefore delete certificates or change the password without
// disturbing one another.
class FlatContexts : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    pki_.root("ca", "/CN=Context CA");
    // One usage that OpenSSL knows by name and one bare identifier, so that the rights test sees
    // both a right with a short name and one without.
    pki_.issue("user", "ca", "/CN=Context User",
               std::string(pkitest::kLeafExts) + "extendedKeyUsage=clientAuth,1.2.3.4.5\n");
    ASSERT_EQ(VyX_CreateCtx(&ctx_), 0u);
    file_ = csptest::exportP12(pki_, "user", {"ca"});
    // Codes below 0xC0000000 count as success, so the load may return something other than 0; the
    // refusals checked in these tests all lie above that limit.
    ASSERT_LT(VyX_LoadCtx(ctx_, file_.c_str(), "pw"), 0xC0000000u);
  }
  void TearDown() override { VyX_DestroyCtx(ctx_); }

  pkitest::TestPki pki_{"ec"};
  // Stays 0 until SetUp creates the context. TearDown runs even if SetUp stopped early, and then
  // passes this value on.
  HVyXCnt ctx_ = 0;
  std::string file_;
};

TEST_F(FlatContexts, ViewsAndObjectsByKeyType) {
  // The text protocol: the size first, a buffer one short, then the text.
  uint32_t length = 0;
  ASSERT_EQ(VyX_GetX509ObjectView(ctx_, nullptr, &length, 3, 0), 0u);
  ASSERT_GT(length, 1u);
  std::vector<char> text(length);
  // The length includes the terminating zero. A buffer one byte short is refused, and the needed
  // size is written back, so a caller can enlarge the buffer and try again.
  uint32_t shortLength = length - 1;
  EXPECT_EQ(VyX_GetX509ObjectView(ctx_, text.data(), &shortLength, 3, 0), 0xC0800006u);
  EXPECT_EQ(shortLength, length);
  uint32_t fullLength = length;
  ASSERT_EQ(VyX_GetX509ObjectView(ctx_, text.data(), &fullLength, 3, 0), 0u);
  EXPECT_EQ(fullLength, length);
  EXPECT_NE(std::string(text.data()).find("Context User"), std::string::npos);
  EXPECT_EQ(VyX_GetX509ObjectView(ctx_, text.data(), nullptr, 3, 0), 0xC0800005u);  // a buffer without a length

  // The container holds two certificates: type 3 gives the user's, and types 5 and 6 both give the
  // CA's. The remaining types, 0 among them, have no object here and give 0xC0800019.
  const struct {
    int keyType;
    uint32_t rc;
    const char* commonName;
  } cases[] = {{3, 0, "Context User"}, {5, 0, "Context CA"}, {6, 0, "Context CA"}, {1, 0xC0800019u, nullptr},
               {4, 0xC0800019u, nullptr}, {9, 0xC0800019u, nullptr}, {11, 0xC0800019u, nullptr},
               {0, 0xC0800019u, nullptr}};
  for (const auto& c : cases) {
    TVyXObjectRec rec;
    VyXRec_Clear(&rec);
    EXPECT_EQ(VyX_GetX509ObjectDescriptor(ctx_, &rec, c.keyType), c.rc) << c.keyType;
    if (c.commonName != nullptr) {
      EXPECT_STREQ(rec.SubjectCommonName, c.commonName) << c.keyType;
    }
    // Reset for each case, because a successful view in an earlier case leaves its size here.
    length = 0;
    EXPECT_EQ(VyX_GetX509ObjectView(ctx_, nullptr, &length, c.keyType, 1), c.rc) << c.keyType;
  }
  TVyXObjectRec small;
  VyXRec_Clear(&small);
  // The record's size is checked on entry. VyXRec_Clear leaves a size that the call accepts, so it
  // has to run first; overwriting it with 2408 makes the call refuse the record.
  small.RecordSize = 2408;
  EXPECT_EQ(VyX_GetX509ObjectDescriptor(ctx_, &small, 3), 0xC080004Bu);

  // The same objects from bytes.
  const ctxtest::Bytes der = vytest::FileBytes(pki_.der("user"));
  TVyXObjectRec rec;
  VyXRec_Clear(&rec);
  ASSERT_EQ(VyX_GetX509ObjectBufDescriptor(der.data(), der.size(), &rec, 2), 0u);
  EXPECT_STREQ(rec.SubjectCommonName, "Context User");
  // Ten bytes cut the DER off inside its structure, which is reported differently from an unknown
  // class such as 99 in the next check.
  EXPECT_EQ(VyX_GetX509ObjectBufDescriptor(der.data(), 10, &rec, 2), 0xC080000Du);
  EXPECT_EQ(VyX_GetX509ObjectBufDescriptor(der.data(), der.size(), &rec, 99), 0xC0800011u);
  length = 0;
  EXPECT_EQ(VyX_GetX509ObjectBufView(der.data(), der.size(), nullptr, &length, 2, 0), 0u);
  EXPECT_GT(length, 1u);
}

// The short name is null for an identifier without a known name, so it is tested before use and
// shown as "-". The texts are copied into the vector, and 0 asks for the next right.
int collectRight(const char* oid, const char* shortName, const char*, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(std::string(oid) + "/" + (shortName ? shortName : "-"));
  return 0;
}

TEST_F(FlatContexts, RightsAreTheExtendedKeyUsagesOpensslWrote) {
  std::vector<std::string> rights;
  ASSERT_EQ(VyX_EnumObjectRights(ctx_, collectRight, &rights, 3), 0u);
  EXPECT_EQ(rights, (std::vector<std::string>{"1.3.6.1.5.5.7.3.2/clientAuth", "1.2.3.4.5/-"}));
  const ctxtest::Bytes der = vytest::FileBytes(pki_.der("user"));
  std::vector<std::string> fromBytes;
  ASSERT_EQ(VyX_EnumCertRights(der.data(), der.size(), collectRight, &fromBytes), 0u);
  EXPECT_EQ(fromBytes, rights);
  // A right may be given as dotted numbers or as a short name in either case. The comparison
  // covers the whole identifier: "1.3.6.1.5.5.7.3" is only the beginning of clientAuth's number
  // and is refused.
  const struct {
    const char* right;
    uint32_t rc;
  } checks[] = {{"1.3.6.1.5.5.7.3.2", 0}, {"CLIENTAUTH", 0}, {"clientauth", 0}, {"1.2.3.4.5", 0},
                {"serverAuth", 0xC0800005u}, {"1.3.6.1.5.5.7.3", 0xC0800005u}};
  for (const auto& c : checks) {
    EXPECT_EQ(VyX_CheckObjectRight(ctx_, c.right, 3), c.rc) << c.right;
    EXPECT_EQ(VyX_CheckCertRight(der.data(), der.size(), c.right), c.rc) << c.right;
  }
  // The CA certificate has no extended key usage: nothing is called, no right holds.
  std::vector<std::string> none;
  // Enumerating no rights is a success, whereas asking for a particular one gives the same code as
  // a right missing from a list.
  EXPECT_EQ(VyX_EnumObjectRights(ctx_, collectRight, &none, 5), 0u);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(VyX_CheckObjectRight(ctx_, "clientAuth", 5), 0xC0800005u);
  EXPECT_EQ(VyX_CheckObjectRight(ctx_, "clientAuth", 6), 0xC0800019u);  // rights take key types 1-5
  EXPECT_EQ(VyX_EnumObjectRights(ctx_, collectRight, &none, 1), 0xC0800019u);  // no request
}

// Collecting into a set means that the count of two checked below also proves that the two
// identifiers differ.
int collectId(void* user, void*, int, const char* id) {
  static_cast<std::set<std::string>*>(user)->insert(id);
  return 0;
}

TEST_F(FlatContexts, CertificatesByIdentifierTextAndTheUpdateBracket) {
  std::set<std::string> ids;
  ASSERT_EQ(VyX_EnumCtxCertificates(ctx_, collectId, &ids), 0u);
  ASSERT_EQ(ids.size(), 2u);
  TVyXObjectRec own;
  VyXRec_Clear(&own);
  ASSERT_EQ(VyX_GetX509ObjectDescriptor(ctx_, &own, 3), 0u);
  uint32_t length = 0;
  for (const std::string& id : ids) EXPECT_EQ(VyX_GetCtxCertificate(ctx_, nullptr, &length, id.c_str()), 0u) << id;
  EXPECT_EQ(VyX_GetCtxCertificate(ctx_, nullptr, &length, "00112233445566"), 0xC0800049u);  // seven bytes
  EXPECT_EQ(VyX_DeleteCtxCertificate(ctx_, "0011"), 0xC0800049u);

  // Deleting and putting back inside a bracket saves once, at its end.
  const std::string caId = *ids.begin() == std::string(own.SubjectKeyID) ? *ids.rbegin() : *ids.begin();
  ASSERT_EQ(_VyX_BeginUpdate(ctx_), 0u);
  ASSERT_EQ(VyX_DeleteCtxCertificate(ctx_, caId.c_str()), 0u);
  ASSERT_EQ(_VyX_EndUpdate(ctx_, 1), 0u);
  // A second context reads the file again, so a count of 1 proves that ending the bracket wrote
  // the deletion to disk and not just to memory. The CA certificate is then put back through this
  // context, outside any bracket.
  HVyXCnt reread = 0;
  ASSERT_EQ(VyX_CreateCtx(&reread), 0u);
  ASSERT_LT(VyX_LoadCtx(reread, file_.c_str(), "pw"), 0xC0000000u);
  uint32_t count = 0;
  EXPECT_EQ(VyX_GetStorageCertsCount(reread, &count), 0u);
  EXPECT_EQ(count, 1u);
  const ctxtest::Bytes ca = vytest::FileBytes(pki_.der("ca"));
  EXPECT_EQ(VyX_PutCtxCertificate(reread, ca.data(), ca.size()), 0u);
  EXPECT_EQ(VyX_GetStorageCertsCount(reread, &count), 0u);
  EXPECT_EQ(count, 2u);

  // A new password: the container opens with it and no longer with the old one.
  ASSERT_EQ(VyX_SetNewPassword(reread, "new-pass"), 0u);
  // A fresh context has to open the file itself, which shows that the new password was saved. A
  // refused password does not spoil the context: the same handle loads with the right one next.
  HVyXCnt check = 0;
  ASSERT_EQ(VyX_CreateCtx(&check), 0u);
  EXPECT_EQ(VyX_LoadCtx(check, file_.c_str(), "pw"), 0xC0800018u);
  EXPECT_LT(VyX_LoadCtx(check, file_.c_str(), "new-pass"), 0xC0000000u);
  HVyXCnt empty = 0;
  ASSERT_EQ(VyX_CreateCtx(&empty), 0u);
  // A context with no container loaded has no password to change.
  EXPECT_EQ(VyX_SetNewPassword(empty, "x"), 0xC0800025u);
  // ctx_ is left out because TearDown destroys it. Destroying a handle a second time is refused
  // with a code of its own.
  for (HVyXCnt h : {reread, check, empty}) EXPECT_EQ(VyX_DestroyCtx(h), 0u);
  EXPECT_EQ(VyX_DestroyCtx(check), 0xC080001Du);
  EXPECT_STRNE(VyX_GetRevokeText(1), "");
}

}  // namespace
