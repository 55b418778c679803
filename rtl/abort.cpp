#include "rtl/abort.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> gAborting{0};

// Fixed slots: the fatal path reads them without a lock or an allocation.
// Adding and removing take the mutex and keep the used slots at the front,
// in the order added.
std::atomic<TOnAbortFunc> gHooks[kMaxAbortHooks];

std::mutex& hooksMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

int findHook(TOnAbortFunc func) {
  for (int i = 0; i < kMaxAbortHooks; ++i)
    if (gHooks[i].load() == func) return i;
  return -1;
}

}  // namespace

void setAbortring(int on) { gAborting = on; }
int isAbortring() { return gAborting.load(); }

bool addAbortHook(TOnAbortFunc func) {
  if (!func) return false;
  std::lock_guard<std::mutex> g(hooksMutex());
  if (findHook(func) >= 0) return false;
  const int free = findHook(nullptr);
  if (free < 0) return false;
  gHooks[free].store(func);
  return true;
}

bool removeAbortHook(TOnAbortFunc func) {
  if (!func) return false;
  std::lock_guard<std::mutex> g(hooksMutex());
  int i = findHook(func);
  if (i < 0) return false;
  for (; i + 1 < kMaxAbortHooks; ++i) gHooks[i].store(gHooks[i + 1].load());
  gHooks[kMaxAbortHooks - 1].store(nullptr);
  return true;
}

void doOnAnbort(int* showMessage) {
  int dummy = 1;
  if (!showMessage) showMessage = &dummy;
  for (auto& slot : gHooks) {
    TOnAbortFunc f = slot.load();
    if (!f) break;
    f(showMessage);
  }
}
