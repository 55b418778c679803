// Whole-file saves: the modes they give under different umasks, read-only
// files left as they are, and that an injected write, fsync or rename failure leaves the old file byte-identical
// with no temporary file behind. Capped whole-file reads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "rtl/rtl.h"
#include "rtl_test_env.h"
#include "tests/support/file_contents.h"

namespace {

struct Writer {
  const char* name;
  bool privateFile;  // keys, containers, settings: 0600 whatever the umask
  std::function<int(const std::string& path, const std::string& data)> save;
};

const Writer kWriters[] = {
    {"writeBuff", false,
     [](const std::string& p, const std::string& d) {
       return writeBuff(p.c_str(), d.data(), static_cast<int64_t>(d.size()));
     }},
    {"saveStr", false, [](const std::string& p, const std::string& d) { return saveStr(p.c_str(), d.c_str()); }},
    {"TCStringList::saveToFile", false,
     [](const std::string& p, const std::string& d) {
       TCStringList l;
       l.add(d.c_str());
       int r = l.saveToFile(p.c_str());
       return r < 0 ? r : 0;
     }},
    {"TCMemoryIOStream::saveToFile", true,
     [](const std::string& p, const std::string& d) {
       TCMemoryIOStream s(d.data(), static_cast<int64_t>(d.size()));
       return s.saveToFile(p.c_str());
     }},
    {"TCMemIniFile::save", true,
     [](const std::string& p, const std::string& d) {
       TCMemIniFile ini;
       ini.writeString("S", "k", d.c_str());
       return ini.save(p.c_str());
     }},
    {"atomicWriteFile private", true,
     [](const std::string& p, const std::string& d) {
       return atomicWriteFile(p.c_str(), d.data(), d.size(), kFileModePrivate);
     }},
};

unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

int entriesIn(const std::string& dir) {
  int n = 0;
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = readdir(d)) n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
  closedir(d);
  return n;
}

// Sets the umask for one scope.
struct UmaskScope {
  mode_t old;
  explicit UmaskScope(mode_t m) : old(umask(m)) {}
  ~UmaskScope() { umask(old); }
};

TEST(FileModes, NewAndReplacedFilesUnderUmasks) {
  struct Case {
    mode_t umask;
    unsigned sharedNew, privateNew;
  } cases[] = {{022, 0644, 0600}, {027, 0640, 0600}, {077, 0600, 0600}};
  for (const Case& c : cases) {
    UmaskScope scope(c.umask);
    std::string dir = rtltest::freshDir("modes");
    for (const Writer& w : kWriters) {
      SCOPED_TRACE(std::string(w.name) + " umask " + std::to_string(c.umask));
      std::string f = dir + "/" + w.name;
      ASSERT_EQ(w.save(f, "first"), 0);
      EXPECT_EQ(modeOf(f), w.privateFile ? c.privateNew : c.sharedNew);
      // A replaced file keeps its mode, less what the writer does not grant.
      ASSERT_EQ(chmod(f.c_str(), 0664), 0);
      ASSERT_EQ(w.save(f, "second"), 0);
      EXPECT_EQ(modeOf(f), w.privateFile ? 0600u : 0664u);
    }
    // Handles and copies: the umask too; a copy takes its source's mode.
    std::string h = dir + "/handle";
    int fd = openFile(h.c_str(), OF_CREATE);
    ASSERT_GE(fd, 0);
    closeFile(fd);
    EXPECT_EQ(modeOf(h), c.sharedNew);
    ASSERT_EQ(chmod(h.c_str(), 0600), 0);
    ASSERT_EQ(copyFile(h.c_str(), (dir + "/copy").c_str()), 0);
    EXPECT_EQ(modeOf(dir + "/copy"), 0600u);
  }
}

TEST(FileModes, SettingsFileIsPrivate) {
  UmaskScope scope(022);
  TCSettings s("vy_mode_test");
  ASSERT_EQ(s.writeString("S", "k", "v"), 0);
  EXPECT_EQ(modeOf(s.fileName().str()), 0600u);
}

// A file its owner made read-only is not replaced by any whole-file write,
// though the folder is writable and the tests run as root; its mode stays.
TEST(FileModes, ReadOnlyFilesAreNotReplaced) {
  for (const Writer& w : kWriters) {
    for (unsigned readOnly : {0444u, 0400u}) {
      SCOPED_TRACE(std::string(w.name) + " mode " + std::to_string(readOnly));
      const std::string dir = rtltest::freshDir("readonly");
      const std::string f = dir + "/target";
      ASSERT_EQ(w.save(f, "kept"), 0);
      const std::string before = vytest::FileText(f);
      ASSERT_EQ(chmod(f.c_str(), readOnly), 0);
      EXPECT_EQ(w.save(f, "replaced"), -EACCES);
      EXPECT_EQ(vytest::FileText(f), before);
      EXPECT_EQ(modeOf(f), readOnly);
      EXPECT_EQ(entriesIn(dir), 1);
      // A write bit again: the write goes through.
      ASSERT_EQ(chmod(f.c_str(), readOnly | 0200), 0);
      EXPECT_EQ(w.save(f, "replaced"), 0);
    }
  }
}

TEST(FileFaults, InjectedFailureLeavesTheOldFileByteIdentical) {
  const TFileFault faults[] = {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename};
  for (const Writer& w : kWriters) {
    for (TFileFault fault : faults) {
      SCOPED_TRACE(std::string(w.name) + " fault " + std::to_string(static_cast<int>(fault)));
      std::string dir = rtltest::freshDir("faults");
      std::string f = dir + "/target";
      ASSERT_EQ(w.save(f, "the old contents\n\x01\x02"), 0);
      const std::string before = vytest::FileText(f);
      rtlFailNextFileOp(fault);
      EXPECT_EQ(w.save(f, std::string(5000, 'n')), -EIO);
      EXPECT_EQ(vytest::FileText(f), before);
      EXPECT_EQ(entriesIn(dir), 1);  // no temporary file left
      // The request is used once: the next save goes through.
      ASSERT_EQ(w.save(f, "after"), 0);
      EXPECT_NE(vytest::FileText(f), before);
    }
  }
  rtlFailNextFileOp(TFileFault::Rename);
  EXPECT_EQ(renameFile("/nonexistent/a", "/nonexistent/b"), -EIO);
  rtlFailNextFileOp(TFileFault::None);
}

TEST(FileReads, WholeFileReadsAreCapped) {
  std::string f = rtltest::freshDir("cap") + "/f";
  ASSERT_EQ(saveStr(f.c_str(), "0123456789"), 0);
  struct {
    int64_t cap;
    bool read;
  } cases[] = {{-1, true}, {10, true}, {9, false}, {0, false}};
  for (const auto& c : cases) {
    int64_t len = -1;
    int err = 1;
    uint8_t* b = readFileBuff(f.c_str(), &len, &err, c.cap);
    EXPECT_EQ(b != nullptr, c.read) << c.cap;
    EXPECT_EQ(err, c.read ? 0 : -EFBIG) << c.cap;
    EXPECT_EQ(len, c.read ? 10 : 0) << c.cap;
    freeFileBuff(b);
  }
}

}  // namespace
