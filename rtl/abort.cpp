#include "rtl/abort.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::atomic<int> gAborting{0};
std::mutex& hooksMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<TOnAbortFunc>& hooks() {
  static auto* v = new std::vector<TOnAbortFunc>;
  return *v;
}
}  // namespace

void setAbortring(int on) { gAborting = on; }
int isAbortring() { return gAborting.load(); }

bool addAbortHook(TOnAbortFunc func) {
  if (!func) return false;
  std::lock_guard<std::mutex> g(hooksMutex());
  auto& h = hooks();
  if (std::find(h.begin(), h.end(), func) != h.end()) return false;
  h.push_back(func);
  return true;
}

bool removeAbortHook(TOnAbortFunc func) {
  std::lock_guard<std::mutex> g(hooksMutex());
  auto& h = hooks();
  auto it = std::find(h.begin(), h.end(), func);
  if (it == h.end()) return false;
  h.erase(it);
  return true;
}

void doOnAnbort(int* showMessage) {
  int dummy = 1;
  if (!showMessage) showMessage = &dummy;
  std::vector<TOnAbortFunc> copy;
  {
    // An abort may come while the lock is held by this thread: do not wait for it.
    std::unique_lock<std::mutex> g(hooksMutex(), std::try_to_lock);
    if (g.owns_lock()) copy = hooks();
  }
  for (TOnAbortFunc f : copy) f(showMessage);
}
