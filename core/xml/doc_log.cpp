/*
 * Turns printf-style messages into text and sends them to the log or the debug output, translating
 * the format first where asked. Log lines meet in logLine, which records and then forwards them;
 * debug lines meet in writeDebugLine. One process-wide LogState holds the history, sink,
 * translator and mask under a single mutex, and the callbacks are copied under the lock but called
 * after it is released.
 */
#include "core/xml/doc_log.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "rtl/log.h"
#include "rtl/translate.h"

namespace vydoc {

namespace {

struct LogState {
  std::mutex lock;
  std::deque<LogRecord> history;
  std::function<void(uint32_t, const std::string&)> sink;
  std::function<std::string(const std::string&)> translator;
  uint32_t debugMask = 0;
};

// Built on first use, so code running during another file's static initialisation can log too; C++
// makes that first construction thread-safe.
LogState& state() {
  static LogState s;
  return s;
}

// Formats in two passes: the first only measures, on a copy, because vsnprintf uses up the va_list
// it is given. For "%d" with 42 it finds n = 2, writes into 3 bytes to fit the terminator, then
// trims back to 2. A formatting error and an empty result both give "".
__attribute__((format(printf, 1, 0))) std::string vformat(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), fmt, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

// One debug line: the runtime's debug output, and stderr when the mask is
// enabled here.
void writeDebugLine(uint32_t mask, const std::string& text) {
  bool own;
  {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    own = (s.debugMask & mask) != 0;
  }
  if (own) fprintf(stderr, "%s\n", text.c_str());
  csOutDbgText(mask, "%s", text.c_str());
}

}  // namespace

std::string tr(const std::string& text) {
  auto& s = state();
  std::function<std::string(const std::string&)> f;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // The mutex is not recursive: a translator called under the lock would deadlock as soon as it
    // logged or called tr itself.
    f = s.translator;
  }
  if (f) {
    // Translations serve as printf formats: the runtime's rule holds here too.
    std::string t = f(text);
    return vlmSameFormat(text.c_str(), t.c_str()) ? t : text;
  }
  const char* t = vlmTranslateString(text.c_str());
  return t ? std::string(t) : text;
}

void setTranslator(std::function<std::string(const std::string&)> f) {
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.translator = std::move(f);
}

void logLine(uint32_t code, const std::string& text) {
  auto& s = state();
  std::function<void(uint32_t, const std::string&)> sink;
  {
    std::lock_guard<std::mutex> g(s.lock);
    // Recorded before forwarding, so a sink that asks logHistory finds the line there; a 65th line
    // pushes out the oldest.
    s.history.push_back({code, text});
    while (s.history.size() > 64) s.history.pop_front();
    sink = s.sink;
  }
  if (sink)
    sink(code, text);
  else
    VY_HLogFmtText(code, "%s", text.c_str());
}

void logFmt(uint32_t code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  logLine(code, text);
}

// The translated temporary lives until the whole expression ends, so its c_str() stays valid
// throughout vformat. The call uses up ap, which the caller must still close with va_end.
void logTrFmtV(uint32_t code, const char* fmt, va_list ap) { logLine(code, vformat(tr(fmt).c_str(), ap)); }

void logTrFmt(uint32_t code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  logTrFmtV(code, fmt, ap);
  va_end(ap);
}

void debugFmt(uint32_t mask, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  writeDebugLine(mask, vformat(fmt, ap));
  va_end(ap);
}

void debugTrFmt(uint32_t mask, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  writeDebugLine(mask, vformat(tr(fmt).c_str(), ap));
  va_end(ap);
}

void setDebugMask(uint32_t mask) {
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.debugMask = mask;
}

std::vector<LogRecord> logHistory() {
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return {s.history.begin(), s.history.end()};
}

void clearLogHistory() {
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.history.clear();
}

void setLogSink(std::function<void(uint32_t, const std::string&)> sink) {
  auto& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.sink = std::move(sink);
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat(fmt, ap);
  va_end(ap);
  return out;
}

}  // namespace vydoc
