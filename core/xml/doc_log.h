// Log and translation access of the document models. Lines go to the
// runtime's log (or a sink set here); the last lines are also kept so that
// callers (and tests) can ask what a failed load reported.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vydoc {

// Text in the current interface language (the runtime's translation, or a
// translator set here); a translation whose printf conversions differ from
// the text's is not used (vlmSameFormat).
std::string tr(const std::string& text);
void setTranslator(std::function<std::string(const std::string&)> f);

// One log line with its result code. Formats are printf formats.
void logLine(uint32_t code, const std::string& text);
void logFmt(uint32_t code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// As logFmt with the format's translation (tr): the compiler checks the
// source format against the arguments, and tr keeps only translations with
// the same conversions.
void logTrFmt(uint32_t code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logTrFmtV(uint32_t code, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));
// Debug output under a mask: the runtime's debug output, and stderr when the
// mask is enabled here.
void debugFmt(uint32_t mask, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// As debugFmt with the format's translation.
void debugTrFmt(uint32_t mask, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void setDebugMask(uint32_t mask);

struct LogRecord {
  uint32_t code;
  std::string text;
};
// The last lines logged (at most 64), oldest first; cleared by clearLogHistory.
std::vector<LogRecord> logHistory();
void clearLogHistory();
// Where lines go besides the history; the runtime's log when none is set.
void setLogSink(std::function<void(uint32_t, const std::string&)> sink);

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vydoc
