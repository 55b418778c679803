// The whole-file writes of one file counted, and one of them made to fail,
// through the file layer's test hooks (tests run as root: file modes cannot
// make a write fail).
#pragma once

#include <atomic>
#include <string>

#include "rtl/files.h"

namespace vytest {

// The whole-file writes of one file while it lives (the file layer's pause
// hook sees each write's temporary file, named after its target), and at
// most one of them made to fail at its rename.
class WritesOf {
 public:
  explicit WritesOf(const std::string& target, bool failRename = false) {
    const size_t slash = target.rfind('/');
    prefix_ = target.substr(0, slash + 1) + "." + target.substr(slash + 1);
    count_ = 0;
    failRename_ = failRename;
    rtlSetAtomicWritePause([](const char* temp) {
      if (std::string(temp).rfind(prefix_, 0) != 0) return;
      ++count_;
      if (failRename_.exchange(false)) rtlFailNextFileOp(TFileFault::Rename);
    });
  }
  ~WritesOf() {
    rtlSetAtomicWritePause(nullptr);
    rtlFailNextFileOp(TFileFault::None);
  }
  WritesOf(const WritesOf&) = delete;
  WritesOf& operator=(const WritesOf&) = delete;
  int count() const { return count_.load(); }

 private:
  inline static std::string prefix_;
  inline static std::atomic<int> count_{0};
  inline static std::atomic<bool> failRename_{false};
};

}  // namespace vytest
