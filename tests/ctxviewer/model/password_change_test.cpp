// The password change of an open file container without a window: one write
// under the new password, which openssl reads back; a write that fails at
// any step leaves the file and the password in memory as they were; no
// password given, nothing is written.
#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/container/keys_context.h"
#include "ctxviewer/model/password_change.h"
#include "key_change_fixture.h"
#include "rtl/files.h"
#include "tests/support/file_contents.h"

namespace keychangemodel {
namespace {

using PasswordChangeTest = KeyChangeModelTest;

TEST_F(PasswordChangeTest, OneWriteUnderTheNewPasswordOrNone) {
  const struct {
    TFileFault fault;
    unsigned code;
    const char* opens;  // the password the file and the container have afterwards
  } rows[] = {
      {TFileFault::Write, 0xC0400000u | EIO, "pw"},
      {TFileFault::Fsync, 0xC0400000u | EIO, "pw"},
      {TFileFault::Rename, 0xC0400000u | EIO, "pw"},
      {TFileFault::None, 0, kNewPassword},
  };
  const std::vector<uint8_t> before = vytest::FileBytes(file_);
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.fault));
    int questions = 0;
    int saves = 0;
    const TPasswordChange::TResult result = TPasswordChange(csp_.container()).run(
        [&questions](TCSecret& fresh) {
          ++questions;
          fresh.assign(kNewPassword);
          return true;
        },
        [&saves, &row](const std::function<unsigned()>& write) {
          ++saves;
          rtlFailNextFileOp(row.fault);
          const unsigned code = write();
          rtlFailNextFileOp(TFileFault::None);
          return code;
        });
    EXPECT_TRUE(result.asked);
    EXPECT_EQ(result.code, row.code);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_STREQ(csp_.container()->dp(), row.opens);
    EXPECT_TRUE(opensslOpens(row.opens));
    if (row.code != 0) EXPECT_TRUE(vytest::FileBytes(file_) == before) << "the file was changed";
  }
  EXPECT_FALSE(opensslOpens("pw"));
}

TEST_F(PasswordChangeTest, NoPasswordGivenWritesNothing) {
  const std::vector<uint8_t> before = vytest::FileBytes(file_);
  int saves = 0;
  const TPasswordChange::TResult result = TPasswordChange(csp_.container()).run(
      [](TCSecret&) { return false; },
      [&saves](const std::function<unsigned()>& write) {
        ++saves;
        return write();
      });
  EXPECT_FALSE(result.asked);
  EXPECT_EQ(saves, 0);
  EXPECT_STREQ(csp_.container()->dp(), "pw");
  EXPECT_TRUE(vytest::FileBytes(file_) == before);
}

}  // namespace
}  // namespace keychangemodel
