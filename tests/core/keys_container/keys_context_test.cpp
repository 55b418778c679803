// Loading and saving of the key container: atomic file saves under injected
// write, fsync and rename failures, read-only files, no save after a failed
// load, one write a password change, the device double (one object, size
// limit, failed writes), the update bracket, passwords and PINs of any
// length, paths of any length.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "container_fixture.h"
#include "core/common/result_codes.h"
#include "rtl/files.h"
#include "rtl/streams.h"
#include "tests/support/file_contents.h"

namespace {

using ctxtest::Bytes;

// 33 Cyrillic letters: 66 bytes of UTF-8, more than a 64-byte buffer holds.
const std::string kLongPassword = "ПарольКонтейнераДляПодписиДокумен";

// False comes back for a file that does not decode as well as for one without a MAC, so a caller
// expecting false also has to load the file to tell the two apart. PKCS12_free accepts the null
// pointer of a failed decode.
bool pkcs12HasMac(const std::string& file) {
  const Bytes der = vytest::FileBytes(file);
  // d2i_PKCS12 moves the pointer it is given past what it has read, so it gets a copy and not the
  // start of the buffer.
  const unsigned char* p = der.data();
  PKCS12* pfx = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  const bool mac = pfx != nullptr && PKCS12_mac_present(pfx) == 1;
  PKCS12_free(pfx);
  return mac;
}

// Each test starts with ctx_ loaded from a container file under the password "old-pw". The file
// lies in the test's own folder, so a test may overwrite, truncate, move or lock it without harm
// to the others.
class ContextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    vyBindNationalObjects();
    file_ = made_.exportP12("c.p12", "pass:old-pw");
    // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on a
    // loaded context.
    ASSERT_EQ(ctx_.load(file_.c_str(), "old-pw"), 0u);
  }
  ctxtest::OpensslContainer made_{"ec"};
  std::string file_;
  TCBaseUserKeysContext ctx_;
};

// A failed save has to keep the modified mark as well as the file: the mark is what lets the last
// update() of this test write the change that three failures held back.
TEST_F(ContextFile, InjectedFailuresLeaveTheOldFile) {
  const Bytes before = vytest::FileBytes(file_);
  for (TFileFault fault : {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    ctx_.setModified(true);
    rtlFailNextFileOp(fault);
    EXPECT_GE(ctx_.update(), vyrc::kErrorBase);
    EXPECT_EQ(vytest::FileBytes(file_), before);
    EXPECT_TRUE(ctx_.modified());
  }
  rtlFailNextFileOp(TFileFault::None);
  EXPECT_EQ(ctx_.update(), 0u);
  // The container holds the same keys and certificates as before. The test relies on a rewritten
  // file differing in its bytes, and uses that here and in later tests as the sign that a write
  // took place.
  EXPECT_NE(vytest::FileBytes(file_), before);
  EXPECT_EQ(TCBaseUserKeysContext().load(file_.c_str(), "old-pw"), 0u);
}

TEST_F(ContextFile, UpdateBracketWritesOnceAtTheEnd) {
  const Bytes before = vytest::FileBytes(file_);
  ctx_.beginUpdate();
  // Brackets nest. With two open, update() reports success but writes nothing, the first
  // endUpdate() only goes from depth two to one, and the second, reaching zero, does the write.
  ctx_.beginUpdate();
  ctx_.setModified(true);
  EXPECT_EQ(ctx_.update(), 0u);
  EXPECT_EQ(ctx_.endUpdate(false), 0u);
  EXPECT_EQ(vytest::FileBytes(file_), before);
  EXPECT_EQ(ctx_.endUpdate(false), 0u);
  EXPECT_NE(vytest::FileBytes(file_), before);
  EXPECT_FALSE(ctx_.modified());

  const Bytes saved = vytest::FileBytes(file_);
  ctx_.beginUpdate();
  ctx_.setModified(true);
  // The change marked inside the bracket must not reach the file after a cancel, not even through
  // the plain update() that follows.
  ctx_.cancelUpdate();
  EXPECT_EQ(ctx_.update(), 0u);
  EXPECT_EQ(vytest::FileBytes(file_), saved);
}

// Whole-file writes of this process since the count was reset.
std::atomic<int> gWrites{0};
// The hook is a plain function pointer and can carry no state, which is why the count is a global.
// The path it is given does not matter here.
void countWrite(const char*) { ++gWrites; }

// A password change writes the file once; a write that fails leaves the file
// and the context under the old password, so that a later save keeps it too.
TEST_F(ContextFile, ChangePasswordRewritesAtOnce) {
  const struct {
    TFileFault fault;
    const char* opens;
    // The order of the rows matters. The failing change comes first and leaves "old-pw" in force,
    // which the second row needs as its current password; the other way round, the second call
    // would start from a container already under "new-pw".
    const char* refused;
  } rows[] = {{TFileFault::Rename, "old-pw", "new-pw"}, {TFileFault::None, "new-pw", "old-pw"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.opens);
    // Holds on the second pass too, because the update() at the end of the first one saved the
    // change and cleared the mark.
    EXPECT_FALSE(ctx_.modified());
    gWrites = 0;
    rtlSetAtomicWritePause(&countWrite);
    rtlFailNextFileOp(row.fault);
    const unsigned rc = ctx_.changePassword("old-pw", "new-pw", false);
    // Hook and fault are taken away before the checks, so that the update() further down is
    // neither counted nor made to fail.
    rtlSetAtomicWritePause(nullptr);
    rtlFailNextFileOp(TFileFault::None);
    // The low bits of a file error carry errno: with EIO equal to 5, as on Linux, the failed
    // rename gives 0xC0400005.
    EXPECT_EQ(rc, row.fault == TFileFault::None ? 0u : (0xC0400000u | EIO));
    // The failing row counts one as well: the hook is reached before the rename fails, and no
    // second write follows to put the old password back.
    EXPECT_EQ(gWrites.load(), 1);
    EXPECT_STREQ(ctx_.dp(), row.opens);
    std::string info;
    EXPECT_TRUE(ctxtest::opensslInfo(file_, std::string("pass:") + row.opens, &info)) << info;
    EXPECT_FALSE(ctxtest::opensslInfo(file_, std::string("pass:") + row.refused, &info));
    // A forced save shows which password the context really kept. Had the failed change left
    // "new-pw" behind in it, this write would lock the file under a password the caller was told
    // did not take effect.
    ctx_.setModified(true);
    ASSERT_EQ(ctx_.update(), 0u);
    EXPECT_TRUE(ctxtest::opensslInfo(file_, std::string("pass:") + row.opens, &info)) << info;
    EXPECT_EQ(TCBaseUserKeysContext().load(file_.c_str(), row.opens), 0u);
  }
}

// A container file its user made read-only is refused by every save, and
// stays as it was.
TEST_F(ContextFile, ReadOnlyFileIsNotReplaced) {
  // Replacing a file by rename needs write permission on its folder, not on the file itself, so
  // the mode of the target does not stop such a save by itself; the refusal has to be made
  // explicitly.
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  const Bytes before = vytest::FileBytes(file_);
  const unsigned readOnly = 0xC0400000u | EACCES;
  EXPECT_EQ(ctx_.changePassword("old-pw", "new-pw", false), readOnly);
  EXPECT_EQ(ctx_.save(file_.c_str(), "old-pw"), readOnly);
  EXPECT_EQ(ctx_.saveAs(file_.c_str(), false), readOnly);
  EXPECT_EQ(vytest::FileBytes(file_), before);
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode. An unchanged mode also shows that no new file
  // with default permissions took the place of the old one.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(TCBaseUserKeysContext().load(file_.c_str(), "old-pw"), 0u);
}

TEST_F(ContextFile, SaveAsMovesOrKeepsTheFile) {
  const std::string other = made_.pki.path("moved.p12");
  // Source and target are the same path here, so removing the old file after the save would
  // destroy the container just written.
  EXPECT_EQ(ctx_.saveAs(file_.c_str(), true), 0u);
  EXPECT_TRUE(fileExists(file_.c_str()));
  // With true as second argument the former file goes once the new one is written, and the context
  // takes the new name.
  EXPECT_EQ(ctx_.saveAs(other.c_str(), true), 0u);
  EXPECT_FALSE(fileExists(file_.c_str()));
  EXPECT_STREQ(ctx_.fileName(), other.c_str());
  EXPECT_EQ(TCBaseUserKeysContext().load(other.c_str(), "old-pw"), 0u);
}

TEST_F(ContextFile, EmptyPasswordIsRefusedForNewFiles) {
  const std::string fresh = made_.pki.path("fresh.p12");
  EXPECT_EQ(ctx_.save(fresh.c_str(), ""), vyrc::kPasswordMissing);
  EXPECT_FALSE(fileExists(fresh.c_str()));
  // Old unprotected files are read, and written back as they were.
  made_.exportP12("open.p12", "pass:", "-nomac -keypbe NONE -certpbe NONE");
  const std::string open = made_.pki.path("open.p12");
  TCBaseUserKeysContext old;
  ASSERT_EQ(old.load(open.c_str(), ""), 0u);
  EXPECT_EQ(old.activeKeys().getCount(), 1);
  // The empty password refused above is accepted here because this context was loaded from a file
  // that had no protection to lose.
  EXPECT_EQ(old.save(open.c_str(), ""), 0u);
}

TEST_F(ContextFile, FailedLoadLeavesTheContextEmpty) {
  const std::string broken = made_.pki.path("broken.p12");
  Bytes bytes = vytest::FileBytes(file_);
  // With half the bytes gone, the outer DER length promises more data than there is. Decoding
  // fails before the password plays a part, hence the ASN.1 error although the password is right.
  bytes.resize(bytes.size() / 2);
  ctxtest::writeBytes(broken, bytes);
  EXPECT_EQ(ctx_.load(broken.c_str(), "old-pw"), vyrc::kAsn1DecodeFailed);
  // SetUp had loaded a good container into this context; the failed load must drop its keys,
  // certificates and name instead of leaving them beside the new error.
  EXPECT_TRUE(ctx_.empty());
  EXPECT_EQ(ctx_.certificates().getCount(), 0);
  EXPECT_STREQ(ctx_.fileName(), "");
  ctx_.setModified(true);
  EXPECT_EQ(ctx_.update(), 0u);  // no name: nothing is written anywhere
  EXPECT_EQ(ctx_.load(made_.pki.path("missing.p12").c_str(), "x"), 0xC0400000u | ENOENT);
}

// After a wrong password the context refuses every save: none of them puts an
// empty container in the container's place. A load that succeeds, or a new
// container begun in the context, may be saved again.
TEST_F(ContextFile, FailedLoadIsNeverSavedOverTheContainer) {
  const Bytes before = vytest::FileBytes(file_);
  ASSERT_EQ(ctx_.load(file_.c_str(), "wrong-pw"), vyrc::kWrongPassword);
  EXPECT_EQ(ctx_.save(file_.c_str(), "wrong-pw"), vyrc::kObjectNotLoaded);
  EXPECT_EQ(ctx_.saveAs(file_.c_str(), false), vyrc::kObjectNotLoaded);
  // The name is set again because update() on a context without one returns 0 and writes nothing,
  // as the test before this shows; the refusal would then not be reached.
  ctx_.setFileName(file_.c_str());
  ctx_.setModified(true);
  EXPECT_EQ(ctx_.update(), vyrc::kObjectNotLoaded);
  EXPECT_EQ(vytest::FileBytes(file_), before);

  ASSERT_EQ(ctx_.load(file_.c_str(), "old-pw"), 0u);
  EXPECT_EQ(ctx_.save(file_.c_str(), "old-pw"), 0u);
  // Puts the context back into the refusing state, so that the success of initializeNewCtx() below
  // shows that beginning a new container lifts it.
  EXPECT_EQ(ctx_.load(file_.c_str(), "wrong-pw"), vyrc::kWrongPassword);
  const std::string fresh = made_.pki.path("begun.p12");
  ctx_.setFileName(fresh.c_str());
  EXPECT_EQ(ctx_.initializeNewCtx("new-pw", true), 0u);
  EXPECT_TRUE(fileExists(fresh.c_str()));
}

TEST_F(ContextFile, EmptyNewPasswordLeavesAProtectedFileAsItWas) {
  const Bytes before = vytest::FileBytes(file_);
  EXPECT_EQ(ctx_.changePassword("old-pw", "", false), vyrc::kPasswordMissing);
  // A null new password counts as an empty one.
  EXPECT_EQ(ctx_.changePassword("old-pw", nullptr, false), vyrc::kPasswordMissing);
  EXPECT_EQ(ctx_.save(file_.c_str(), ""), vyrc::kPasswordMissing);
  EXPECT_EQ(vytest::FileBytes(file_), before);
  EXPECT_STREQ(ctx_.dp(), "old-pw");
  // Later saves keep the old password.
  ctx_.setModified(true);
  ASSERT_EQ(ctx_.update(), 0u);
  std::string info;
  EXPECT_TRUE(ctxtest::opensslInfo(file_, "pass:old-pw", &info)) << info;
  EXPECT_TRUE(pkcs12HasMac(file_));
}

TEST_F(ContextFile, EmptyNewPasswordWritesAnUnprotectedFileBackAsItWas) {
  const std::string open = made_.exportP12("open.p12", "pass:", "-nomac -keypbe NONE -certpbe NONE");
  TCBaseUserKeysContext old;
  ASSERT_EQ(old.load(open.c_str(), ""), 0u);
  const Bytes before = vytest::FileBytes(open);
  // Old and new password are both empty, yet the call still writes: equal passwords are no reason
  // to skip the save.
  EXPECT_EQ(old.changePassword("", "", false), 0u);
  EXPECT_NE(vytest::FileBytes(open), before) << "written at once";
  EXPECT_FALSE(pkcs12HasMac(open));
  TCBaseUserKeysContext back;
  ASSERT_EQ(back.load(open.c_str(), ""), 0u);
  EXPECT_EQ(back.activeKeys().getCount(), 1);
}

TEST(ContextPasswords, LongPasswordsKeepOpeningAfterSavesHere) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vyBindNationalObjects();
  ctxtest::OpensslContainer made("ec");
  const std::string file = made.exportP12("long.p12", "pass:" + kLongPassword);
  TCBaseUserKeysContext ctx;
  ASSERT_EQ(ctx.load(file.c_str(), kLongPassword.c_str()), 0u);
  EXPECT_EQ(std::string(ctx.dp()), kLongPassword);
  std::string info;
  // A save after loading.
  ctx.setModified(true);
  ASSERT_EQ(ctx.update(), 0u);
  EXPECT_TRUE(ctxtest::opensslInfo(file, "pass:" + kLongPassword, &info)) << info;
  // A change to a longer password still.
  const std::string longer = kLongPassword + "-ЁжикВТумане";
  ASSERT_EQ(ctx.changePassword(ctx.dp(), longer.c_str(), false), 0u);
  EXPECT_TRUE(ctxtest::opensslInfo(file, "pass:" + longer, &info)) << info;
  // The longer password has 66 + 1 + 22 = 89 bytes. Its first 64 are 32 whole two-byte letters, so
  // the cut is valid UTF-8 and would open the file if some step had shortened the password to 64
  // bytes.
  EXPECT_FALSE(ctxtest::opensslInfo(file, "pass:" + longer.substr(0, 64), &info));
  EXPECT_EQ(TCBaseUserKeysContext().load(file.c_str(), longer.c_str()), 0u);
  EXPECT_EQ(TCBaseUserKeysContext().load(file.c_str(), longer.substr(0, 64).c_str()), vyrc::kWrongPassword);
}

TEST(ContextNames, PathsLongerThan259BytesAreKeptWhole) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vyBindNationalObjects();
  ctxtest::OpensslContainer made("ec");
  const std::string file = made.exportP12("c.p12", "pass:pw");
  // Eight folders of 120 characters: a path of about a thousand bytes.
  std::string dir = made.pki.path("");
  // The letters a to h give eight levels, made one at a time since mkdir needs the parent to
  // exist. Each name stays below the usual limit of 255 bytes for one component; only the whole
  // path is long, 8 * 121 = 968 bytes and more.
  for (char c = 'a'; c < 'i'; ++c) {
    dir += "/" + std::string(120, c);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
  }
  const std::string deep = dir + "/deep.p12";
  TCBaseUserKeysContext ctx;
  ASSERT_EQ(ctx.load(file.c_str(), "pw"), 0u);
  ASSERT_EQ(ctx.save(deep.c_str(), "pw"), 0u);
  EXPECT_EQ(std::string(ctx.fileName()), deep);
  // Later saves go to the same file.
  const Bytes saved = vytest::FileBytes(deep);
  // No path is passed: the write goes to the name that save() recorded, not to the file the
  // context was loaded from.
  ASSERT_EQ(ctx.changePassword("pw", "pw-2", false), 0u);
  EXPECT_NE(vytest::FileBytes(deep), saved);
  std::string info;
  EXPECT_TRUE(ctxtest::opensslInfo(deep, "pass:pw-2", &info)) << info;
  TCBaseUserKeysContext back;
  ASSERT_EQ(back.load(deep.c_str(), "pw-2"), 0u);
  EXPECT_EQ(std::string(back.fileName()), deep);
}

// --- devices

class ContextDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    vyBindNationalObjects();
    ctxtest::installDeviceDouble();
    // The media live in a static map that outlasts a test, so clearing it gives each test a blank
    // token with the PIN "1234". It must happen while no DeviceDouble exists, since each holds a
    // reference into the map.
    ctxtest::DeviceDouble::media().clear();
    file_ = made_.exportP12("d.p12", "pass:pw");
    ASSERT_EQ(ctx_.load(file_.c_str(), "pw"), 0u);
  }
  // Without this, later tests in the same process would still have names with '#' served by the
  // double.
  void TearDown() override { setVyXDevServices(nullptr); }
  // "tok" is what remains of "#:tok" once the double has cut the two-character prefix. The first
  // access creates the medium, so a test can set its PIN before any save.
  ctxtest::DeviceDouble::Medium& medium() { return ctxtest::DeviceDouble::media()["tok"]; }
  ctxtest::OpensslContainer made_{"ec"};
  std::string file_;
  TCBaseUserKeysContext ctx_;
};

TEST_F(ContextDevice, SavesOverwriteOneUnprotectedImage) {
  EXPECT_TRUE(VyX_IsFileContainer(file_.c_str()));
  EXPECT_FALSE(VyX_IsFileContainer("#:tok"));
  ASSERT_EQ(ctx_.save("#:tok", "1234"), 0u);
  ASSERT_EQ(ctx_.save("#:tok", "1234"), 0u);
  EXPECT_EQ(medium().writes, 2);
  // The second save replaces the image without deleting it first, so there is no moment at which
  // the token holds nothing.
  EXPECT_EQ(medium().deletes, 0);
  EXPECT_STREQ(ctx_.fileName(), "#:tok");
  // The image carries neither encryption nor MAC: the PIN guards it.
  const unsigned char* p = medium().image.data();
  PKCS12* pfx = d2i_PKCS12(nullptr, &p, static_cast<long>(medium().image.size()));
  ASSERT_NE(pfx, nullptr);
  EXPECT_EQ(PKCS12_mac_present(pfx), 0);
  PKCS12_free(pfx);

  TCBaseUserKeysContext back;
  ASSERT_EQ(back.load("#:tok", "1234"), 0u);
  EXPECT_EQ(back.activeKeys().getCount(), 1);
  // The user's certificate and that of the CA, which the export added with -certfile.
  EXPECT_EQ(back.certificates().getCount(), 2);
  EXPECT_STREQ(back.dp(), "1234");
  // The code is the one the double's open() returns for a PIN that does not match; load() passes
  // it on unchanged.
  EXPECT_EQ(TCBaseUserKeysContext().load("#:tok", "9999"), 0xC0C000A0u);
}

TEST_F(ContextDevice, FailedWriteKeepsTheOldImage) {
  ASSERT_EQ(ctx_.save("#:tok", "1234"), 0u);
  const Bytes before = medium().image;
  // Dropping one of the two certificates makes the new image differ from the stored one, so a
  // write that got through would show in the comparison.
  ctx_.certificates().deleteBuffAt(1);
  medium().failNextWrite = true;
  EXPECT_EQ(ctx_.save("#:tok", "1234"), vyrc::kWriteError);
  EXPECT_EQ(medium().image, before);
}

TEST_F(ContextDevice, ImagesOverTheSizeLimitAreRefused) {
  // Certificates are added until the image passes 65535 bytes.
  const Bytes der = vytest::FileBytes(made_.pki.der("ca"));
  TCBaseUserKeysContext big;
  int added = 0;
  // Stops once the certificates alone come to 70000 bytes: at 500 bytes each, after 140 copies.
  // The bound of 400 only keeps the loop finite.
  for (int i = 0; i < 400 && added * static_cast<int>(der.size()) < 70000; ++i) {
    auto* record = new TCX509CertBuffer(der.data(), static_cast<int>(der.size()));
    // The records are copies of one certificate, so each gets an id of its own, counted from 1.
    record->getID()->setInt64(static_cast<uint64_t>(i) + 1);
    big.certificates().insert(record);
    ++added;
  }
  TCMemoryIOStream stream;
  ASSERT_EQ(big.saveToStream(stream, ""), 0u);
  // Checks the premise of the test. The device interface takes the size as an unsigned short, so
  // 70000 bytes would wrap to 4464 and store a truncated image if the save did not refuse.
  ASSERT_GT(stream.size(), 65535);
  EXPECT_EQ(big.save("#:tok", "1234"), vyrc::kImageTooLarge);
  EXPECT_FALSE(medium().hasImage);
}

TEST_F(ContextDevice, PinChanges) {
  ASSERT_EQ(ctx_.save("#:tok", "1234"), 0u);
  // The stored PIN equal to the new one: the device is not touched.
  EXPECT_EQ(ctx_.devChangePin("wrong", "1234", nullptr, false), 0u);
  EXPECT_EQ(medium().pin, "1234");
  EXPECT_EQ(ctx_.changePassword("1234", "5678", false), 0u);
  EXPECT_EQ(medium().pin, "5678");
  EXPECT_STREQ(ctx_.dp(), "5678");
  // Only a default PIN is changed on the device when asked so.
  EXPECT_EQ(ctx_.changePassword("5678", "0000", true), 0u);
  EXPECT_EQ(medium().pin, "5678");
  // Context and device now disagree on purpose: the context holds "0000" while the medium still
  // opens with "5678" only.
  EXPECT_STREQ(ctx_.dp(), "0000");
  // The double serves only names that begin with '#', so no device answers to this one.
  EXPECT_EQ(TCBaseUserKeysContext().devChangePin("x", "y", "%:none", false), vyrc::kUnsupportedDevice);
}

TEST_F(ContextDevice, PinsLongerThanTheDeviceTakesAreRefusedNotCut) {
  const std::string pin(64, '7');
  // One character more than the medium's PIN. Cut to 64 it would match exactly and open the token,
  // so a silent cut would show as a success in the calls below.
  const std::string longer = pin + "8";
  medium().pin = pin;
  EXPECT_EQ(ctx_.save("#:tok", longer.c_str()), vyrc::kWrongPin);
  EXPECT_FALSE(medium().hasImage);
  ASSERT_EQ(ctx_.save("#:tok", pin.c_str()), 0u);
  EXPECT_EQ(TCBaseUserKeysContext().load("#:tok", longer.c_str()), vyrc::kWrongPin);
  // A refused change must leave both sides alone: the medium keeps its PIN and the context the one
  // it saved with.
  EXPECT_EQ(ctx_.changePassword(pin.c_str(), longer.c_str(), false), vyrc::kWrongPin);
  EXPECT_EQ(medium().pin, pin);
  EXPECT_EQ(std::string(ctx_.dp()), pin);
  TCBaseUserKeysContext back;
  ASSERT_EQ(back.load("#:tok", pin.c_str()), 0u);
  EXPECT_EQ(std::string(back.dp()), pin);
}

}  // namespace
