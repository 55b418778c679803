// New containers through the request-parameter checker (VyX_GenerateKeysEx):
// the key lies on the domain parameters the checker hands out for the
// profile, the request passes `openssl req -verify`, bad parameter strings
// and handles answer their codes and leave no file, and no password of the
// parameter string or of the container reaches a trace, a log line or the
// debug log file.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "api/reqparams/default_profile.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_list.h"
#include "core/support/openssl_pki.h"
#include "core/support/template_algs.h"
#include "rtl/log.h"
#include "tests/support/default_profile_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {
namespace genkeys {

// The three values differ from each other, so a match in the collected output tells which password
// was written.
constexpr const char* kChallenge = "Chal-S3cret-71";
constexpr const char* kLockPassword = "L0ck-S3cret-72";
constexpr const char* kContainerPassword = "Cnt-Pa55-73";

// Both profiles get this descriptor. COMMON_NAME is required and MAIL may be left out; a name that
// is not listed, such as BOGUS in the test of bad strings, is refused.
const char kDescriptor[] = R"({"pf_Clerk": {"caption": "Clerk", "startKeysLifeDays": 20,
  "fields": [{"name": "COMMON_NAME", "caption": "Full name"},
             {"name": "MAIL", "caption": "Mail", "optional": true}]}})";

// The callbacks are plain functions with no pointer to the fixture, so the lines live in a static.
// It outlasts a single test, which is why SetUp clears it.
std::vector<std::string>& captured() {
  static std::vector<std::string> lines;
  return lines;
}
// A null text is stored as an empty one, since building a std::string from a null pointer is
// undefined.
int onLogLine(uint32_t, uint32_t code, const char* text) {
  captured().push_back("log " + std::to_string(code) + " " + (text ? text : ""));
  return 0;
}
void onDebugText(uint32_t, const char* text) { captured().push_back(std::string("debug ") + (text ? text : "")); }

bool fileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// Builds a template with two profiles on different curves, saves it and opens a checker from the
// file, then turns on each output channel the tests search for passwords. Contexts made through
// newContext belong to the fixture and are destroyed in TearDown.
class GenerateKeysEx : public vytest::DefaultProfileFixture<pkitest::CertTest> {
 protected:
  void SetUp() override {
    DefaultProfileFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    X509_ALGOR* p256 = tmpltest::ecAlg(NID_X9_62_prime256v1);
    X509_ALGOR* p384 = tmpltest::ecAlg(NID_secp384r1);
    // The number given to addParameters is what addProfile names as text: profile 5 refers to "1"
    // and so gets P-256, profile 6 refers to "2" and gets P-384.
    ASSERT_EQ(t_.addParameters(p256, 1, "EC P-256"), 0u);
    ASSERT_EQ(t_.addParameters(p384, 2, "EC P-384"), 0u);
    X509_ALGOR_free(p256);
    X509_ALGOR_free(p384);
    ASSERT_NE(t_.addProfile(5, "Clerk P-256", "1", ""), nullptr);
    ASSERT_NE(t_.addProfile(6, "Clerk P-384", "2", ""), nullptr);
    ASSERT_TRUE(t_.setProfileParamsDescriptor(5, kDescriptor));
    ASSERT_TRUE(t_.setProfileParamsDescriptor(6, kDescriptor));
    const std::string file = f_.path("clerk.p12t");
    // The checker reads the template from disk, so everything must be added to t_ before this
    // save. The test of bad handles opens the same file again.
    ASSERT_EQ(saveP12Template(file.c_str(), &t_), 0u);
    ASSERT_EQ(VyX_PCHK_CreateFromFile(&checker_, file.c_str()), 0u);

    // Everything the library says goes to the test: log lines, traces and the debug log file.
    captured().clear();
    logDir_ = vytest::ProcessTempDir() + "genkeys-log";
    // All mask bits are on, so a password cannot go unnoticed just because its kind of message was
    // masked out. The previous mask is kept for TearDown.
    oldMask_ = csSetDbgOutMask(~0ull);
    ASSERT_TRUE(enableDebugLog(logDir_.c_str()));
    ASSERT_EQ(VyX_SetOnLog(onLogLine, 1), 0u);
    ASSERT_EQ(VyX_SetOnDebug(onDebugText, 2), 0u);
  }
  // The callbacks are removed first, so destroying the contexts and the checker adds nothing to
  // the captured lines.
  void TearDown() override {
    VyX_SetOnDebug(nullptr, 0);
    VyX_SetOnLog(nullptr, 0);
    disableDebugLog();
    csSetDbgOutMask(oldMask_);
    for (HVyXCnt h : handles_) VyX_DestroyCtx(h);
    VyX_PCHK_Destroy(checker_);
    DefaultProfileFixture::TearDown();
  }

  HVyXCnt newContext() {
    HVyXCnt h = 0;
    EXPECT_EQ(VyX_CreateCtx(&h), 0u);
    handles_.push_back(h);
    return h;
  }

  // The context's own request (PKCS#10) as a file; empty when there is none.
  std::string requestFile(HVyXCnt ctx, const std::string& name) {
    uint32_t size = 0;
    // The first call passes no buffer and only learns the size; zero means that the context has no
    // request. The second call fills the buffer and may change size, hence the resize before
    // writing.
    EXPECT_EQ(VyX_GetX509Object(ctx, nullptr, &size, 1), 0u);
    std::vector<unsigned char> der(size);
    if (size == 0 || VyX_GetX509Object(ctx, der.data(), &size, 1) != 0) return {};
    der.resize(size);
    const std::string file = f_.path(name + ".req.der");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(der.data()),
                                                static_cast<std::streamsize>(der.size()));
    return file;
  }

  // The short name of the curve the checker answers for the profile's signing keys.
  std::string checkerCurve(int profile) {
    uint32_t len = 0;
    EXPECT_EQ(VyX_PCHK_GetDomainParameters(checker_, profile, 0x20000, nullptr, &len), 0u);
    std::vector<unsigned char> pars(len);
    EXPECT_EQ(VyX_PCHK_GetDomainParameters(checker_, profile, 0x20000, pars.data(), &len), 0u);
    // The checker answers only the content bytes of the curve's object identifier, so the DER tag
    // 06 and a length byte are put in front. For prime256v1 the content is 8 bytes, giving 06 08
    // and 10 bytes in all. One length byte is enough for content below 128 bytes.
    std::vector<unsigned char> encoded = {0x06, static_cast<unsigned char>(pars.size())};
    encoded.insert(encoded.end(), pars.begin(), pars.end());
    // d2i_ASN1_OBJECT moves the pointer it is given past what it read, so it gets a separate
    // variable.
    const unsigned char* p = encoded.data();
    ASN1_OBJECT* curve = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(encoded.size()));
    // Bytes that do not parse, or an unknown curve, end as an empty name, which fails the caller's
    // comparison with the expected curve.
    const int nid = curve == nullptr ? NID_undef : OBJ_obj2nid(curve);
    ASN1_OBJECT_free(curve);
    return nid == NID_undef ? "" : OBJ_nid2sn(nid);
  }

  // Every captured line and the debug log file, none holding a password.
  void expectNoSecretSaid() {
    // Call this at the end of a test, while the captured lines and the log file hold the output of
    // all its calls.
    std::string all;
    for (const std::string& line : captured()) all += line + "\n";
    all += vytest::FileText(getDBGLogFileName().c_str());
    for (const char* secret : {kChallenge, kLockPassword, kContainerPassword})
      EXPECT_EQ(all.find(secret), std::string::npos) << secret << " was said:\n" << all;
  }

  TVyXP12Template t_;
  HVyXPChk checker_ = 0;
  std::vector<HVyXCnt> handles_;
  std::string logDir_;
  uint64_t oldMask_ = 0;
};

TEST_F(GenerateKeysEx, KeysLieOnTheCheckersParametersAndOpensslVerifiesTheRequest) {
  // The pairs are separated by semicolons except the last, which follows a newline, so both
  // separators are exercised.
  const std::string params = std::string("COMMON_NAME=Olena Pchilka;MAIL=olena@example.org;CHALLENGE_PASSWORD=") +
                             kChallenge + "\nLOCK_PASSWORD=" + kLockPassword;
  const struct {
    int profile;
    const char* curve;
  } cases[] = {{5, "prime256v1"}, {6, "secp384r1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    // The name from the checker is compared with the table and then searched for in the request,
    // which ties the generated key to the checker's answer and not just to a constant of the test.
    const std::string curve = checkerCurve(c.profile);
    EXPECT_EQ(curve, c.curve);
    const std::string path = f_.path("clerk" + std::to_string(c.profile) + ".pfx");
    const HVyXCnt ctx = newContext();
    ASSERT_EQ(VyX_GenerateKeysEx(ctx, checker_, c.profile, params.c_str(), path.c_str(), kContainerPassword, 0), 0u);
    EXPECT_TRUE(fileExists(path));
    const std::string req = requestFile(ctx, "clerk" + std::to_string(c.profile));
    ASSERT_FALSE(req.empty());
    EXPECT_TRUE(f_.ok("openssl req -verify -noout -inform DER -in " + req));
    // The option sname makes openssl print short attribute names, which the search for "CN=" below
    // relies on.
    const std::string text = f_.output("openssl req -noout -text -inform DER -nameopt sname -in " + req);
    EXPECT_NE(text.find("ASN1 OID: " + curve), std::string::npos) << text;
    EXPECT_NE(text.find("CN=Olena Pchilka"), std::string::npos) << text;

    // The container on disk opens with its password and holds the same request.
    const HVyXCnt reread = newContext();
    // Error codes here start at 0xC0000000, as 0xC080001D does; a lower nonzero answer still
    // counts as loaded.
    ASSERT_LT(VyX_LoadCtx(reread, path.c_str(), kContainerPassword), 0xC0000000u);
    const std::string again = requestFile(reread, "reread" + std::to_string(c.profile));
    // cmp prints nothing and succeeds only for identical bytes, so "same" alone proves that the
    // stored request is the one generated.
    EXPECT_EQ(f_.output("cmp " + req + " " + again + " && echo same"), "same\n");
  }
  // The trace showed the parameter string with the passwords hidden.
  bool traced = false;
  // One single line must hold the call's name, the open common name and both masked passwords.
  // Without this check the search for secrets would also pass if nothing had been traced.
  for (const std::string& line : captured())
    traced = traced || (line.find("VyX_GenerateKeysEx") != std::string::npos &&
                        line.find("CHALLENGE_PASSWORD=***") != std::string::npos &&
                        line.find("LOCK_PASSWORD=***") != std::string::npos &&
                        line.find("COMMON_NAME=Olena Pchilka") != std::string::npos);
  EXPECT_TRUE(traced);
  expectNoSecretSaid();
}

TEST_F(GenerateKeysEx, BadParameterStringsAndHandlesAnswerTheirCodesAndLeaveNoFile) {
  // Appended to the bad strings so that the failing paths, too, have a password they could write
  // out.
  const std::string chal = std::string(";CHALLENGE_PASSWORD=") + kChallenge;
  // Created and destroyed at once, to get a handle value that was valid before but no longer is.
  HVyXPChk dead = 0;
  ASSERT_EQ(VyX_PCHK_CreateFromFile(&dead, f_.path("clerk.p12t").c_str()), 0u);
  ASSERT_EQ(VyX_PCHK_Destroy(dead), 0u);
  // A missing and an empty common name share one code, while an empty password counts as a
  // malformed string, like a line without a name. The last three rows have good parameters, so
  // only the checker handle can cause their code; flipping bit 0x10 gives a value close to a live
  // handle.
  const struct {
    const char* what;
    std::string params;
    HVyXPChk checker;
    uint32_t expected;
  } cases[] = {
      {"no common name", "MAIL=a@example.org" + chal, checker_, 0xC0800005u},
      {"empty common name", "COMMON_NAME=" + chal, checker_, 0xC0800005u},
      {"a line without a name", "COMMON_NAME=Ivan" + chal + ";=" + kLockPassword, checker_, 0xC0800014u},
      {"a name the request template does not know", "COMMON_NAME=Ivan;BOGUS=1" + chal, checker_, 0xC0800049u},
      {"a password without a value", "COMMON_NAME=Ivan;LOCK_PASSWORD=" + chal, checker_, 0xC0800014u},
      {"no checker", "COMMON_NAME=Ivan" + chal, 0, 0xC080001Du},
      {"a destroyed checker", "COMMON_NAME=Ivan" + chal, dead, 0xC080001Du},
      {"a checker changed in a bit", "COMMON_NAME=Ivan" + chal, checker_ ^ 0x10, 0xC080001Du},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = f_.path("bad" + std::to_string(++i) + ".pfx");
    // Each case gets a new context and its own file name, so neither state nor a file from an
    // earlier case can affect the result.
    EXPECT_EQ(VyX_GenerateKeysEx(newContext(), c.checker, 5, c.params.c_str(), path.c_str(), kContainerPassword, 0),
              c.expected);
    EXPECT_FALSE(fileExists(path));
  }
  // Here the checker and the parameters are good and the context handle is made up; it answers the
  // same code as a bad checker handle.
  EXPECT_EQ(VyX_GenerateKeysEx(0x1234u, checker_, 5, "COMMON_NAME=Ivan", f_.path("bad.pfx").c_str(), "pw", 0),
            0xC080001Du);
  expectNoSecretSaid();
}

}  // namespace genkeys
}  // namespace
