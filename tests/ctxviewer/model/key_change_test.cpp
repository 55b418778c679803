// A key change of a certificate's keys without a window, on a container
// openssl made: the owner's data and the new password asked once, the keys,
// their signed request and the password in one write that openssl reads
// back; a cancel, a refusal or a failed write leaves the file, and the
// container in memory, as they were.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/container/keys_context.h"
#include "core/x509/x509_cert.h"
#include "key_change_fixture.h"
#include "rtl/log.h"
#include "tests/ctxviewer/container_writes.h"
#include "tests/support/file_contents.h"
#include "tests/support/log_lines.h"

namespace keychangemodel {
namespace {

// Runs the change as the view's long work does, counting the runs.
struct CountedWork {
  int runs = 0;
  TKeyChange::TChangeWork work() {
    return [this](const std::function<unsigned()>& change) {
      ++runs;
      return change();
    };
  }
};

// The first change after an open: the editor is asked for a new password;
// the keys, the signed request and the password reach the file in one write.
TEST_F(KeyChangeModelTest, ChangeWritesKeysRequestAndPasswordOnce) {
  CountedWork counted;
  vytest::caughtLogLines().clear();
  TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(vytest::catchLogLine);
  TKeyChange::TResult result;
  int writes = 0;
  {
    vytest::WritesOf counting(file_);
    result = keyChange().run(csp_.getSelfCrt(), kSign, true, counted.work());
    writes = counting.count();
  }
  csSetVY_HLogOutFunc(previous);
  EXPECT_EQ(result.code, 0u);
  EXPECT_TRUE(result.reason.isEmpty());
  EXPECT_TRUE(result.passwordChanged);
  EXPECT_EQ(answers_.asked, std::vector<bool>{true});
  EXPECT_EQ(counted.runs, 1);
  EXPECT_EQ(writes, 1) << "the keys, the request and the password in one write";
  EXPECT_NE(csp_.container()->newSignKey(), nullptr);
  EXPECT_EQ(csp_.container()->newEncodeKey(), nullptr);
  EXPECT_EQ(csp_.reqCount(), 1);
  const auto& lines = vytest::caughtLogLines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("Пароль контейнера сменен успешно") != std::string::npos; }),
            lines.end());
  EXPECT_TRUE(opensslOpens(kNewPassword));
  EXPECT_FALSE(opensslOpens("pw"));

  // The request stored is the signed form (a PKCS#7 signed-data) openssl parses.
  std::vector<unsigned char> signedRequest(32768);
  unsigned length = static_cast<unsigned>(signedRequest.size());
  ASSERT_EQ(csp_.VyX_GetX509Object(signedRequest.data(), &length, 2), 0u);
  signedRequest.resize(length);
  ctxtest::writeBytes(pki_->path("model-signed.rq7"), signedRequest);
  EXPECT_NE(pki_->output("openssl asn1parse -inform DER -in " + pki_->path("model-signed.rq7")).find(":pkcs7-signedData"),
            std::string::npos);

  // Read again, the container has the next key and its request.
  TVyX509Csp reread;
  ASSERT_EQ(reread.load(file_.c_str(), kNewPassword), 0u);
  EXPECT_NE(reread.container()->newSignKey(), nullptr);
  EXPECT_EQ(reread.reqCount(), 1);
}

// Later changes after the open ask for no password: the file keeps its own.
TEST_F(KeyChangeModelTest, ChangeWithoutANewPasswordKeepsThePassword) {
  CountedWork counted;
  const TKeyChange::TResult result = keyChange().run(csp_.getSelfCrt(), kSign, false, counted.work());
  EXPECT_EQ(result.code, 0u);
  EXPECT_FALSE(result.passwordChanged);
  EXPECT_EQ(answers_.asked, std::vector<bool>{false});
  EXPECT_NE(csp_.container()->newSignKey(), nullptr);
  EXPECT_TRUE(opensslOpens("pw"));
  EXPECT_STREQ(csp_.container()->dp(), "pw");
}

// Given up in the editor, refused before it, or failed in the write: the
// file and the container in memory are as they were.
TEST_F(KeyChangeModelTest, CancelRefusalAndFailedWriteChangeNothing) {
  TVyX509 foreign = cert("foreign");
  TVyX509* own = csp_.getSelfCrt();
  const struct {
    const char* what;
    TVyX509* certificate;
    unsigned editorAnswer;
    bool failWrite;
    unsigned code;
    size_t questions;  // of the editor
    int works;
    const char* reason;  // a part of it; null: none
  } rows[] = {
      {"cancelled in the editor", own, vyrc::kCancelled, false, vyrc::kCancelled, 1, 0, nullptr},
      {"no certificate", nullptr, 0, false, vyrc::kKeyMissing, 0, 0, nullptr},
      {"another CA's certificate", &foreign, 0, false, vyrc::kWrongKeyProfile, 0, 0,
       "\"Foreign Owner\" не содержит расширения профиля ключей этой системы"},
      {"the write fails", own, 0, true, 0xC0400000u | EIO, 1, 1, nullptr},
  };
  const std::vector<uint8_t> before = vytest::FileBytes(file_);
  ASSERT_FALSE(before.empty());
  const std::string oldKey = csp_.keyIDStr().c_str();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    answers_ = EditorAnswers();
    answers_.code = row.editorAnswer;
    CountedWork counted;
    TKeyChange::TResult result;
    int writes = 0;
    {
      vytest::WritesOf failing(file_, row.failWrite);
      result = keyChange().run(row.certificate, kSign, true, counted.work());
      writes = failing.count();
    }
    EXPECT_EQ(result.code, row.code);
    EXPECT_FALSE(result.passwordChanged);
    EXPECT_EQ(answers_.asked.size(), row.questions);
    EXPECT_EQ(counted.runs, row.works);
    EXPECT_EQ(writes, row.works);
    if (row.reason != nullptr)
      EXPECT_NE(std::string(result.reason.c_str()).find(row.reason), std::string::npos) << result.reason.c_str();
    else
      EXPECT_TRUE(result.reason.isEmpty()) << result.reason.c_str();
    EXPECT_TRUE(vytest::FileBytes(file_) == before) << "the file was changed";
    TCBaseUserKeysContext* ctx = csp_.container();
    EXPECT_STREQ(ctx->dp(), "pw");
    EXPECT_EQ(ctx->newSignKey(), nullptr);
    EXPECT_EQ(ctx->newKeys().getCount(), 0);
    EXPECT_EQ(csp_.reqCount(), 0);
  }
  EXPECT_TRUE(opensslOpens("pw"));
  EXPECT_FALSE(opensslOpens(kNewPassword));
  // A later save writes the old key under the old password.
  csp_.container()->setModified(true);
  ASSERT_EQ(csp_.updateCtx(), 0u);
  TVyX509Csp reread;
  ASSERT_EQ(reread.load(file_.c_str(), "pw"), 0u);
  EXPECT_EQ(std::string(reread.keyIDStr().c_str()), oldKey);
  EXPECT_EQ(reread.reqCount(), 0);
}

// The profile's key template missing: refused with what to do, before the editor.
TEST_F(KeyChangeModelTest, MissingTemplateIsRefusedWithTheProfile) {
  const TKeyChange noTemplate(&csp_, [this](TCXProfileDescriptor* profile, TVyX509Csp* csp) {
    return std::make_unique<StandInMaker>(profile, csp, pki_->path("missing.pft"), answers_);
  });
  CountedWork counted;
  const TKeyChange::TResult result = noTemplate.run(csp_.getSelfCrt(), kSign, true, counted.work());
  EXPECT_GE(result.code, 0xC0000000u);
  EXPECT_NE(std::string(result.reason.c_str()).find("Шаблон параметров ключей профиля \"Тестовий\" не загружен"),
            std::string::npos)
      << result.reason.c_str();
  EXPECT_TRUE(answers_.asked.empty());
  EXPECT_EQ(counted.runs, 0);
  EXPECT_EQ(csp_.reqCount(), 0);
}

}  // namespace
}  // namespace keychangemodel
