// The cancel request of the long work that runs on the calling thread.
// runWithProgress raises a scope in its worker thread over its window's
// Cancel flag; the code the work runs asks at its waiting points (the HTTP
// transport while it waits for the server) and gives up there. Other threads
// have no scope and are never cancelled. No Qt here: the CA client asks too.
#pragma once

#include <atomic>

// True when the work of this thread was asked to stop.
bool workCancelRequested();

// Makes `flag` the cancel request of this thread while the scope lives.
class TWorkCancelScope {
 public:
  explicit TWorkCancelScope(const std::atomic<bool>* flag);
  ~TWorkCancelScope();
  TWorkCancelScope(const TWorkCancelScope&) = delete;
  TWorkCancelScope& operator=(const TWorkCancelScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};
