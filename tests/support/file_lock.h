#pragma once
// An exclusive lock on a file (flock), held until the object goes, for test
// processes that make the same files at once: one makes them, the others
// wait and take what it kept. The wait is bounded: when the bound passes the
// object holds nothing and the caller goes on without it.
// The system releases the lock when its holder ends, however it ends; the
// programs a holder starts do not inherit it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace vytest {

class FileLock {
 public:
  FileLock(const std::string& path, std::chrono::seconds bound) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace vytest
