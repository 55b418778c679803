// The log sink and the masked debug output.
//
// Log lines: VY_HLogFmtText(code, format, ...) makes one line and gives it,
// with its code (0 for information), to
//   1. the one process-wide hook (csSetVY_HLogOutFunc; returns the previous
//      hook: whoever installs it puts the previous one back), and
//   2. the log-output function (csSetLogOutFunc), and
//   3. the debug log file when enableDebugLog is on, and
//   4. standard error when the environment variable VY_LOG_STDERR is set.
// The text of the last line is kept (VRTL_lastMesage). Callers translate
// their formats (vlmTranslateString) before passing them. Nothing here knows
// what a secret is: callers never pass one.
//
// Debug output: csOutDbgText(mask, format, ...) writes only when
// mask & csGetDbgOutMask() is non-zero, to the display function
// (csSetDisplayFunc) and to the debug log file.
//
// Debug log folder: per user, mode 0700: the given folder, else
// $XDG_STATE_HOME/Velmar/log (~/.local/state/Velmar/log).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "rtl/TCString.h"

using TVY_HLogOutFunc = int (*)(uint32_t code, const char* text);
using TCsLogOutFunc = void (*)(uint32_t code, const char* text);
using TCsDisplayFunc = void (*)(const char* text);

RTL_API TVY_HLogOutFunc csSetVY_HLogOutFunc(TVY_HLogOutFunc hook);   // the previous
RTL_API TVY_HLogOutFunc csGetHLogOutFunc();
RTL_API TCsLogOutFunc csSetLogOutFunc(TCsLogOutFunc func);            // the previous
RTL_API TCsLogOutFunc csGetLogOutFunc();
RTL_API TCsDisplayFunc csSetDisplayFunc(TCsDisplayFunc func);         // the previous
RTL_API TCsDisplayFunc csGetDisplayFunc();

RTL_API void VY_HLogFmtText(uint32_t code, const char* fmt, ...) RTL_PRINTF(2, 3);
RTL_API void VY_HLogFmtTextV(uint32_t code, const char* fmt, va_list ap) RTL_PRINTF(2, 0);
// As VY_HLogFmtText, the code's text (messages.h) appended: "<text>. <code text>".
RTL_API void VY_HLogLibFmtText(uint32_t code, const char* fmt, ...) RTL_PRINTF(2, 3);
RTL_API void csLogFmtText(uint32_t code, const char* fmt, ...) RTL_PRINTF(2, 3);
RTL_API void VRTL_hlog(uint32_t code, const char* fmt, ...) RTL_PRINTF(2, 3);
// A ready line.
RTL_API void VY_HLogText(uint32_t code, const char* text);

// Debug mask bits of the traced areas (csSetDbgOutMask).
constexpr uint64_t DBG_MASK_API = 512;
constexpr uint64_t DBG_MASK_PKCS11 = 0x4000;
constexpr uint64_t DBG_MASK_TRANSLATION = 8192;

RTL_API uint64_t csSetDbgOutMask(uint64_t mask);   // the previous
RTL_API uint64_t csGetDbgOutMask();
RTL_API bool csDbgEnabled(uint64_t mask);
RTL_API void csOutDbgText(uint64_t mask, const char* fmt, ...) RTL_PRINTF(2, 3);
RTL_API void csOutDbgTextV(uint64_t mask, const char* fmt, va_list ap) RTL_PRINTF(2, 0);
RTL_API void csDisplayFmtDebugText(uint64_t mask, const char* fmt, ...) RTL_PRINTF(2, 3);

struct TCDbgMaskDescriptor {
  uint64_t mask;
  const char* name;
};
// The known masks; the array ends with {0, nullptr}; *count (when given) = number.
RTL_API const TCDbgMaskDescriptor* getDbgMaskDesctiptors(int* count = nullptr);

// Starts writing the debug log file "<program>.dbg.txt" (mode 0600) in the
// folder (null or "": the default). The folder is made with mode 0700 and must
// belong to the user; false when it cannot be made or used.
RTL_API bool enableDebugLog(const char* folder = nullptr);
RTL_API void disableDebugLog();
RTL_API bool isDebugLogEnabled();
// The folder of the debug log (the default when not enabled).
RTL_API TCString getDBGLogDir();
RTL_API TCString getDBGLogFileName();
