/*
 * Diverts the runtime's log lines into a text file between openUpdateLog and closeUpdateLog. One
 * mutex guards the file pointer and each write, since lines may come from several threads. Opening
 * sets the pointer before the hook; closing clears the pointer first, then removes the hook and
 * closes the file.
 */
#include "ctxviewer/config/update_log.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/timeutil.h"
#include "rtl/translate.h"

namespace {

std::mutex updateLogLock;
FILE* updateLogFile = nullptr;

// Written through stdio, not the runtime's file layer: a log line never
// takes a file failure a test asked the runtime for.
int writeUpdateLogLine(uint32_t code, const char* text) {
  std::lock_guard<std::mutex> guard(updateLogLock);
  // A line that arrives after closing has begun, while the hook is still installed, is dropped
  // here.
  if (updateLogFile == nullptr) return 0;
  const TCString when = currentTime();
  // Every line ends in one stop: a message that has its own gets no period.
  const size_t length = std::strlen(text);
  const bool stopped = length > 0 && std::strchr(".!?", text[length - 1]) != nullptr;
  const char* stop = stopped ? "" : ".";
  if (vyIsError(code))
    std::fprintf(updateLogFile, vlmTranslateString("%s Ошибка %08X. %s%s\n"), when.c_str(), code, text, stop);
  else
    std::fprintf(updateLogFile, "%s %08X %s%s\n", when.c_str(), code, text, stop);
  std::fflush(updateLogFile);
  return 0;
}

}  // namespace

bool isUpdateLogOpen() {
  std::lock_guard<std::mutex> guard(updateLogLock);
  return updateLogFile != nullptr;
}

bool openUpdateLog() {
  // True does not prove that this log is open: another hook or an empty folder macro also gives
  // it. Ask isUpdateLogOpen for that.
  if (csGetHLogOutFunc() != nullptr || isUpdateLogOpen()) return true;
  const TCString folder = getCFGMacroValue("UPDATES");
  if (folder.isEmpty()) return true;
  makeDirectory(folder.c_str(), 0700);
  const TCString path = makePathName(folder.c_str(), "updateLog.txt");
  FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    VY_HLogFmtText(vyrc::kOperationFailed, vlmTranslateString("Ошибка создания файла протокола обновлений '%s'!"),
                   path.c_str());
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(updateLogLock);
    updateLogFile = file;
  }
  csSetVY_HLogOutFunc(writeUpdateLogLine);
  return true;
}

void closeUpdateLog() {
  FILE* file = nullptr;
  {
    // Taking the pointer under the lock waits for a line being written, so fclose cannot hit a
    // file in use.
    std::lock_guard<std::mutex> guard(updateLogLock);
    file = updateLogFile;
    updateLogFile = nullptr;
  }
  if (file == nullptr) return;
  // A hook that someone else has installed meanwhile is left in place.
  if (csGetHLogOutFunc() == writeUpdateLogLine) csSetVY_HLogOutFunc(nullptr);
  std::fclose(file);
}
