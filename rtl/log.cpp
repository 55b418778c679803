/*
 * Formats log and debug lines and hands them to hooks, standard error and an optional per-user
 * file. The log formatters end in VY_HLogText, which keeps the line as the last message, calls the
 * hooks and writes an "L" record; debug text must pass the mask test first and becomes a "D"
 * record. One LogState holds the hooks, the file and the last message under its mutex, while the
 * mask is atomic and is tested without the lock. That mutex is not recursive, so hooks run, and
 * writeDbgFile is entered, only after it has been released.
 */
#include "rtl/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "rtl/files.h"
#include "rtl/messages.h"

namespace {

struct LogState {
  std::mutex m;
  TVY_HLogOutFunc hook = nullptr;
  TCsLogOutFunc logOut = nullptr;
  TCsDisplayFunc display = nullptr;
  std::atomic<uint64_t> mask{0};
  std::string lastMessage;
  FILE* dbgFile = nullptr;
  std::string dbgDir;
  std::string dbgFileName;
};

LogState& logState() {
  static LogState* s = new LogState;  // lives to the very end of the process
  return *s;
}

// The hooks are read and replaced under the state's lock.
template <typename F>
F exchangeHook(F LogState::*hook, F value) {
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  F prev = s.*hook;
  s.*hook = value;
  return prev;
}
template <typename F>
F readHook(F LogState::*hook) {
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  return s.*hook;
}

// Takes the state's lock itself, so a caller must not hold it. Keeping it until after the flush
// stops lines of several threads from mixing and disableDebugLog from closing the file halfway.
void writeDbgFile(uint32_t code, const char* kind, const char* text) {
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  if (!s.dbgFile) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tmv;
  localtime_r(&ts.tv_sec, &tmv);
  // Milliseconds are cut, not rounded: 45,999,999 ns prints as .045.
  fprintf(s.dbgFile, "%04d-%02d-%02d %02d:%02d:%02d.%03ld %s %08X %s\n", tmv.tm_year + 1900,
          tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, ts.tv_nsec / 1000000, kind,
          code, text);
  // Flushed line by line, so lines already written survive a crash of the process.
  fflush(s.dbgFile);
}

}  // namespace

TVY_HLogOutFunc csSetVY_HLogOutFunc(TVY_HLogOutFunc hook) { return exchangeHook(&LogState::hook, hook); }
TVY_HLogOutFunc csGetHLogOutFunc() { return readHook(&LogState::hook); }
TCsLogOutFunc csSetLogOutFunc(TCsLogOutFunc func) { return exchangeHook(&LogState::logOut, func); }
TCsLogOutFunc csGetLogOutFunc() { return readHook(&LogState::logOut); }
TCsDisplayFunc csSetDisplayFunc(TCsDisplayFunc func) { return exchangeHook(&LogState::display, func); }
TCsDisplayFunc csGetDisplayFunc() { return readHook(&LogState::display); }

void VY_HLogText(uint32_t code, const char* text) {
  if (!text) text = "";
  LogState& s = logState();
  TVY_HLogOutFunc hook;
  TCsLogOutFunc out;
  {
    std::lock_guard<std::mutex> g(s.m);
    hook = s.hook;
    out = s.logOut;
    // Stored before the hooks run: a hook that calls VRTL_lastMesage gets this very line.
    s.lastMessage = text;
  }
  // Called outside the lock: a hook may log or reinstall hooks.
  if (hook) hook(code, text);
  if (out) out(code, text);
  writeDbgFile(code, "L", text);
  // Worked out once, at the first log line; later changes to the variable have no effect. Unset,
  // empty and exactly "0" mean off.
  static const bool toStderr = [] {
    const char* e = getenv("VY_LOG_STDERR");
    return e && *e && strcmp(e, "0") != 0;
  }();
  if (toStderr) fprintf(stderr, "%08X %s\n", code, text);
}

void VY_HLogFmtTextV(uint32_t code, const char* fmt, va_list ap) {
  TCString t;
  t.vprintf(fmt, ap);
  VY_HLogText(code, t.c_str());
}
void VY_HLogFmtText(uint32_t code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VY_HLogFmtTextV(code, fmt, ap);
  va_end(ap);
}
void VY_HLogLibFmtText(uint32_t code, const char* fmt, ...) {
  TCString t;
  va_list ap;
  va_start(ap, fmt);
  t.vprintf(fmt, ap);
  va_end(ap);
  // With the code text "No access", the line "Open failed" becomes "Open failed. No access",
  // "Stop!" becomes "Stop! No access", and an empty line becomes just "No access". Code 0 appends
  // nothing.
  if (code) {
    TCString m = vyMessageByCode(code);
    if (!m.isEmpty()) {
      t.rTrim();
      if (!t.isEmpty() && !t.endsWith(".") && !t.endsWith("!")) t += '.';
      if (!t.isEmpty()) t += ' ';
      t += m;
    }
  }
  VY_HLogText(code, t.c_str());
}
void csLogFmtText(uint32_t code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VY_HLogFmtTextV(code, fmt, ap);
  va_end(ap);
}
void VRTL_hlog(uint32_t code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VY_HLogFmtTextV(code, fmt, ap);
  va_end(ap);
}

TCString VRTL_lastMesage() {
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  return TCString(s.lastMessage);
}

// Swaps in one atomic step, so the returned mask is exactly the one replaced and can be put back
// later.
uint64_t csSetDbgOutMask(uint64_t mask) { return logState().mask.exchange(mask); }
uint64_t csGetDbgOutMask() { return logState().mask.load(); }
// One shared bit is enough: with 0x4000 set, asking for 0x4200 gives true. Asking for 0 gives
// false whatever is set.
bool csDbgEnabled(uint64_t mask) { return (logState().mask.load() & mask) != 0; }

void csOutDbgTextV(uint64_t mask, const char* fmt, va_list ap) {
  // Tested before formatting, so switched-off tracing costs little more than an atomic load.
  if (!csDbgEnabled(mask)) return;
  TCString t;
  t.vprintf(fmt, ap);
  TCsDisplayFunc d = csGetDisplayFunc();
  if (d) d(t.c_str());
  writeDbgFile(static_cast<uint32_t>(mask), "D", t.c_str());
}
void csOutDbgText(uint64_t mask, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  csOutDbgTextV(mask, fmt, ap);
  va_end(ap);
}
void csDisplayFmtDebugText(uint64_t mask, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  csOutDbgTextV(mask, fmt, ap);
  va_end(ap);
}

const TCDbgMaskDescriptor* getDbgMaskDesctiptors(int* count) {
  static const TCDbgMaskDescriptor kMasks[] = {
      {1, "General"},
      {DBG_MASK_API, "API trace"},
      {DBG_MASK_TRANSLATION, "Translation trace"},
      {DBG_MASK_PKCS11, "PKCS#11 trace"},
      {0, nullptr},
  };
  // The closing {0, nullptr} is not counted: five entries give 4.
  if (count) *count = static_cast<int>(sizeof kMasks / sizeof kMasks[0]) - 1;
  return kMasks;
}

// A relative path in either variable is ignored. The empty result means there is no default
// folder, and preparePrivateDir turns that into a failure of enableDebugLog.
static TCString defaultDbgDir() {
  const char* st = getenv("XDG_STATE_HOME");
  if (st && *st == '/') return makePathName(st, "Velmar/log");
  const char* home = getenv("HOME");
  if (home && *home == '/') return makePathName(home, ".local/state/Velmar/log");
  return TCString();
}

// Makes the folder (parents 0700 too when made here) and makes sure it is a
// folder of this user with mode 0700.
static bool preparePrivateDir(const char* dir) {
  if (!dir || !*dir) return false;
  if (makeDirectory(dir, 0700) < 0) return false;
  struct stat st;
  // lstat does not follow a symbolic link, so a link in the folder's place is refused even if it
  // leads to a folder of this user.
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // An existing folder with another mode, say 0755, is brought to 0700; if that fails the folder
  // is not used.
  if ((st.st_mode & 0777) != 0700 && chmod(dir, 0700) != 0) return false;
  return true;
}

bool enableDebugLog(const char* folder) {
  TCString dir = (folder && *folder) ? TCString(folder) : defaultDbgDir();
  if (!preparePrivateDir(dir.c_str())) return false;
  TCString prog = extractFileName(getModuleFileName(nullptr).c_str());
  if (prog.isEmpty()) prog = "vyrtl";
  TCString file = makePathName(dir.c_str(), (prog + ".dbg.txt").c_str());
  // O_NOFOLLOW refuses a symbolic link as the file, O_APPEND puts each write at the current end,
  // and O_CLOEXEC keeps the descriptor from programs started with exec.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The mode given to open counts only when the file is created, so a file left from an earlier
  // run needs this call.
  fchmod(fd, 0600);
  FILE* f = fdopen(fd, "a");
  if (!f) {
    // fdopen takes over the descriptor only when it succeeds.
    close(fd);
    return false;
  }
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  // The old file is closed only once the new one is open, so a failed call leaves the earlier log
  // running.
  if (s.dbgFile) fclose(s.dbgFile);
  s.dbgFile = f;
  s.dbgDir = dir.str();
  s.dbgFileName = file.str();
  return true;
}

void disableDebugLog() {
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  if (s.dbgFile) fclose(s.dbgFile);
  s.dbgFile = nullptr;
  // dbgFileName is kept, so getDBGLogFileName still names the last log, while getDBGLogDir goes
  // back to the default folder.
  s.dbgDir.clear();
}

bool isDebugLogEnabled() {
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  return s.dbgFile != nullptr;
}

TCString getDBGLogDir() {
  LogState& s = logState();
  {
    std::lock_guard<std::mutex> g(s.m);
    if (!s.dbgDir.empty()) return TCString(s.dbgDir);
  }
  return defaultDbgDir();
}

TCString getDBGLogFileName() {
  LogState& s = logState();
  std::lock_guard<std::mutex> g(s.m);
  return TCString(s.dbgFileName);
}
