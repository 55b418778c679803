#include "ctxviewer/model/LogGrabber.h"

#include <exception>

namespace {
TCLogGrabber* g_currentGrabber = nullptr;
}

TCLogGrabber* currentLogGrabber() { return g_currentGrabber; }

int logGrabberOutFunc(uint32_t code, const char* text) {
  TCLogGrabber* grabber = g_currentGrabber;
  return grabber != nullptr ? grabber->receive(code, text) : 0;
}

TCLogGrabber::TCLogGrabber() { start(true); }

TCLogGrabber::~TCLogGrabber() {
  stop(true);
  lines_.clear();
}

bool TCLogGrabber::isCurrent() const { return g_currentGrabber == this; }

void TCLogGrabber::start(bool clear) {
  if (g_currentGrabber == this) return;
  if (clear) lines_.clear();
  // A grabber still receiving is stopped first, so its sink goes back before
  // this one takes over.
  if (g_currentGrabber != nullptr) g_currentGrabber->stop(false);
  g_currentGrabber = this;
  previousSink_ = csSetVY_HLogOutFunc(&logGrabberOutFunc);
  if (previousSink_ == &logGrabberOutFunc) previousSink_ = nullptr;
}

void TCLogGrabber::stop(bool clear) {
  if (clear) lines_.clear();
  if (g_currentGrabber != this) return;
  csSetVY_HLogOutFunc(previousSink_);
  previousSink_ = nullptr;
  g_currentGrabber = nullptr;
}

int TCLogGrabber::receive(uint32_t code, const char* text) {
  // The log calls in from C code: nothing may be thrown back through it.
  try {
    const std::lock_guard<std::mutex> hold(linesLock_);
    lines_.add(text != nullptr ? text : "", static_cast<int>(code));
  } catch (const std::exception&) {
  }
  if (previousSink_ != nullptr && previousSink_ != &logGrabberOutFunc) {
    try {
      return previousSink_(code, text);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}
