// Locks: the recursive critical section and the timed mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "rtl/rtl_base.h"

// Recursive critical section.
class RTL_API TCCriticalSection {
 public:
  TCCriticalSection() = default;
  TCCriticalSection(const TCCriticalSection&) = delete;
  TCCriticalSection& operator=(const TCCriticalSection&) = delete;
  void enter() { m_.lock(); }
  void leave() { m_.unlock(); }
  bool tryEnter() { return m_.try_lock(); }
  void lock() { enter(); }       // BasicLockable
  void unlock() { leave(); }

 private:
  std::recursive_mutex m_;
};

// Plain-function form.
RTL_API TCCriticalSection* createCrSect();
RTL_API void freeCrSect(TCCriticalSection* cs);
RTL_API void enterCrSect(TCCriticalSection* cs);
RTL_API void leaveCrSect(TCCriticalSection* cs);

// Scope guard.
class TCCSLocker {
 public:
  explicit TCCSLocker(TCCriticalSection& cs) : cs_(cs) { cs_.enter(); }
  ~TCCSLocker() { cs_.leave(); }
  TCCSLocker(const TCCSLocker&) = delete;
  TCCSLocker& operator=(const TCCSLocker&) = delete;

 private:
  TCCriticalSection& cs_;
};

// Timed mutex (recursive for the owning thread, like a Windows mutex).
// capture(ms) waits at most ms milliseconds (negative: for ever, 0: try) and
// reports whether the mutex was obtained; release() gives one capture back
// (false when the calling thread does not hold it).
class RTL_API TCMutex {
 public:
  // initiallyOwned: the creating thread holds the mutex.
  explicit TCMutex(bool initiallyOwned = false);
  virtual ~TCMutex();
  TCMutex(const TCMutex&) = delete;
  TCMutex& operator=(const TCMutex&) = delete;
  // (Re)creates the mutex state; true. The mutex exists from construction on.
  bool create(bool initiallyOwned = false);
  bool capture(long ms = -1);
  bool release();
  bool isOwnedByMe() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread::id owner_;
  int depth_ = 0;
};

// The same timed mutex, created "not owned" (the form callers use for locks
// that a buffer or token holds).
class RTL_API TCAMutex : public TCMutex {
 public:
  explicit TCAMutex(bool initiallyOwned = false) : TCMutex(initiallyOwned) {}
};

// Scope guard over a captured mutex.
class TCMutexLocker {
 public:
  explicit TCMutexLocker(TCMutex& m, long ms = -1) : m_(m), ok_(m.capture(ms)) {}
  ~TCMutexLocker() { if (ok_) m_.release(); }
  bool locked() const { return ok_; }
  TCMutexLocker(const TCMutexLocker&) = delete;
  TCMutexLocker& operator=(const TCMutexLocker&) = delete;

 private:
  TCMutex& m_;
  bool ok_;
};
