// Collects, for the duration of one action, every line the program and its
// libraries write to the runtime's log, each with its result code; the normal
// log keeps receiving the lines meanwhile.
#pragma once

#include <cstdint>
#include <mutex>

#include "rtl/TCStringList.h"
#include "rtl/log.h"

class TCLogGrabber {
 public:
  // Starts grabbing with the list cleared.
  TCLogGrabber();
  // Stops (the previous log sink comes back) and frees the lines.
  ~TCLogGrabber();
  TCLogGrabber(const TCLogGrabber&) = delete;
  TCLogGrabber& operator=(const TCLogGrabber&) = delete;

  void start(bool clear);
  void stop(bool clear);
  bool isCurrent() const;
  // The grabbed lines; each line's tag is its result code.
  const TCStringList& lines() const { return lines_; }
  int receive(uint32_t code, const char* text);

 private:
  // Long work logs from its worker thread while the GUI thread may log too.
  std::mutex linesLock_;
  TCStringList lines_;
  TVY_HLogOutFunc previousSink_ = nullptr;
};

// The program's log output function: forwards to the current grabber, or 0 without one.
int logGrabberOutFunc(uint32_t code, const char* text);
// The grabber that receives log lines now, or null.
TCLogGrabber* currentLogGrabber();
