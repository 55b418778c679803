// A save killed mid-way (kill -9 of a real child process, stopped inside
// the save by the pause hook) leaves its temporary file beside the target;
// the next save of that file removes it, but never the temporary of a
// writer that is still alive, nor files of other names.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "rtl/rtl.h"
#include "rtl_test_env.h"
#include "tests/support/file_contents.h"

namespace {

int gReadyFd = -1;

// In the child: tells the parent the temporary file's path, then waits to
// be killed.
void stopInsideSave(const char* tempPath) {
  const std::string line = std::string(tempPath) + "\n";
  if (write(gReadyFd, line.data(), line.size()) < 0) _exit(3);
  for (;;) pause();
}

struct PausedSave {
  pid_t pid = -1;
  std::string tempPath;
};

// A child process that saves data to path and stops once its temporary
// file is written whole.
PausedSave startPausedSave(const std::string& path, const std::string& data) {
  PausedSave s;
  int fds[2];
  if (pipe(fds) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    close(fds[0]);
    gReadyFd = fds[1];
    rtlSetAtomicWritePause(stopInsideSave);
    atomicWriteFile(path.c_str(), data.data(), data.size(), kFileModePrivate);
    _exit(2);  // not reached while the hook holds the save
  }
  close(fds[1]);
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') s.tempPath += c;
  close(fds[0]);
  return s;
}

void killAndReap(pid_t pid) {
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> out;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.insert(e->d_name);
  closedir(d);
  return out;
}

bool save(const std::string& path, const std::string& data) {
  return atomicWriteFile(path.c_str(), data.data(), data.size(), kFileModePrivate) == 0;
}

TEST(InterruptedSave, TemporaryOfAKilledSaveIsRemovedByTheNextSave) {
  const std::string dir = rtltest::freshDir("killed");
  const std::string target = dir + "/container.bin";
  ASSERT_TRUE(save(target, "old"));
  const std::string updated(5000, 'n');
  const PausedSave child = startPausedSave(target, updated);
  ASSERT_GT(child.pid, 0);
  ASSERT_FALSE(child.tempPath.empty());
  killAndReap(child.pid);
  // What a killed save leaves: the old file whole, and the complete copy.
  EXPECT_EQ(vytest::FileText(target), "old");
  EXPECT_EQ(vytest::FileText(child.tempPath), updated);
  EXPECT_EQ(entriesOf(dir).size(), 2u);

  ASSERT_TRUE(save(target, "next"));
  EXPECT_EQ(entriesOf(dir), std::set<std::string>{"container.bin"});
  EXPECT_EQ(vytest::FileText(target), "next");
}

TEST(InterruptedSave, TemporaryOfALiveWriterAndOtherNamesAreKept) {
  const std::string dir = rtltest::freshDir("live");
  const std::string target = dir + "/keys.p12";
  ASSERT_TRUE(save(target, "old"));
  // Look-alikes that are not temporaries of this file's saves.
  for (const char* other :
       {".keys.p12.0123456789aZ", ".keys.p12.0123456789a", ".other.p12.0123456789ab", "keys.p12.0123456789ab"})
    rtltest::writeAll(dir + "/" + other, "x");
  const PausedSave child = startPausedSave(target, "child's");
  ASSERT_GT(child.pid, 0);
  const std::string tempName = child.tempPath.substr(child.tempPath.rfind('/') + 1);

  ASSERT_TRUE(save(target, "parent's"));
  EXPECT_EQ(entriesOf(dir).count(tempName), 1u);  // its writer is alive
  EXPECT_EQ(entriesOf(dir).size(), 6u);
  killAndReap(child.pid);
  ASSERT_TRUE(save(target, "last"));
  EXPECT_EQ(entriesOf(dir).count(tempName), 0u);
  EXPECT_EQ(entriesOf(dir).size(), 5u);
  EXPECT_EQ(vytest::FileText(target), "last");
}

}  // namespace
