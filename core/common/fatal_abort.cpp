#include "core/common/fatal_abort.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "rtl/abort.h"
#include "rtl/translate.h"

namespace {

constexpr const char* kFatalText =
    "Критическая ошибка! Работа программы будет завершено в аварийном режиме.";

std::atomic<TVyFatalDisplayHook> g_displayHook{nullptr};

// The caption is the executable's file name.
void executableName(char* out, size_t size) {
  char path[1024];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    std::strncpy(out, "VyX509", size - 1);
    out[size - 1] = '\0';
    return;
  }
  path[n] = '\0';
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  size_t len = std::strlen(name);
  if (len >= size) len = size - 1;
  std::memcpy(out, name, len);
  out[len] = '\0';
}

void writeStderr(const char* text) {
  const size_t len = std::strlen(text);
  ssize_t ignored = write(STDERR_FILENO, text, len);
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
}

}  // namespace

void VyX_SetFatalDisplayHook(TVyFatalDisplayHook hook) { g_displayHook.store(hook); }

// In the interface language once the translations are loaded (the texts stay in memory).
const char* VyX_FatalText() { return vlmTranslateString(kFatalText); }

void VyX_FatalAbort() {
  setAbortring(1);
  // The runtime's abort hooks may take over the message.
  int showMessage = 1;
  doOnAnbort(&showMessage);
  if (showMessage != 0) {
    char caption[128];
    executableName(caption, sizeof caption);
    const char* text = VyX_FatalText();
    writeStderr(text);
    TVyFatalDisplayHook hook = g_displayHook.load();
    if (hook != nullptr) hook(text, caption);
  }
  setAbortring(0);
  _exit(3);
}
