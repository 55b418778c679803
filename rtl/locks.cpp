/*
 * Implements a timed, re-entrant mutex as an owner id and a depth count, both guarded by an
 * internal std::mutex, with a condition variable for waiters; depth 0 means free.
 */
#include "rtl/locks.h"

TCCriticalSection* createCrSect() { return new TCCriticalSection; }
void freeCrSect(TCCriticalSection* cs) { delete cs; }
void enterCrSect(TCCriticalSection* cs) { if (cs) cs->enter(); }
void leaveCrSect(TCCriticalSection* cs) { if (cs) cs->leave(); }

TCMutex::TCMutex(bool initiallyOwned) { create(initiallyOwned); }
TCMutex::~TCMutex() = default;

bool TCMutex::create(bool initiallyOwned) {
  std::lock_guard<std::mutex> g(m_);
  if (initiallyOwned) {
    owner_ = std::this_thread::get_id();
    depth_ = 1;
  } else {
    owner_ = std::thread::id();
    depth_ = 0;
  }
  cv_.notify_all();
  return true;
}

bool TCMutex::capture(long ms) {
  std::unique_lock<std::mutex> g(m_);
  auto me = std::this_thread::get_id();
  // The owner gets in again without waiting, even with ms 0. Three captures leave depth_ at 3 and
  // need three releases.
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return true;
  }
  auto freeNow = [this] { return depth_ == 0; };
  if (ms < 0) {
    cv_.wait(g, freeNow);
  } else if (!cv_.wait_for(g, std::chrono::milliseconds(ms), freeNow)) {
    return false;
  }
  owner_ = me;
  depth_ = 1;
  return true;
}

bool TCMutex::release() {
  std::lock_guard<std::mutex> g(m_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
  if (--depth_ == 0) {
    owner_ = std::thread::id();
    // Only the last release wakes a waiter, and one is enough because only one can take the mutex.
    cv_.notify_one();
  }
  return true;
}

bool TCMutex::isOwnedByMe() const {
  std::lock_guard<std::mutex> g(m_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}
