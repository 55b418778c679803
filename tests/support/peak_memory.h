#pragma once
// The peak of this process's resident memory over a piece of work: the
// kernel's high-water mark is set back to the current resident size when
// the watch starts ("5" into /proc/self/clear_refs) and read when asked
// (VmHWM). Memory freed earlier and reused by the work is not counted, so
// the growth never exceeds what the work took.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vytest {

class PeakMemoryWatch {
 public:
  PeakMemoryWatch() {
    FILE* reset = fopen("/proc/self/clear_refs", "w");
    started_ = reset != nullptr && fputs("5", reset) >= 0;
    if (reset != nullptr) started_ = fclose(reset) == 0 && started_;
    start_ = statusKiB("VmRSS:");
  }

  // False when the kernel would not reset the mark: no growth can be told.
  bool started() const { return started_ && start_ > 0; }

  // Bytes the high-water mark rose above the resident size at the start.
  size_t growth() const {
    const size_t peak = statusKiB("VmHWM:");
    return peak > start_ ? (peak - start_) * 1024 : 0;
  }

 private:
  static size_t statusKiB(const char* field) {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    size_t value = 0;
    while (fgets(line, sizeof line, status) != nullptr)
      if (strncmp(line, field, strlen(field)) == 0) value = strtoull(line + strlen(field), nullptr, 10);
    fclose(status);
    return value;
  }

  bool started_ = false;
  size_t start_ = 0;
};

}  // namespace vytest
