#include "ctxviewer/app/abort_signal.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "core/common/fatal_abort.h"

namespace {

// Set before the handler is installed (again once the interface language
// is loaded); the handler only reads them.
const char* gFatalText = nullptr;
size_t gFatalTextLength = 0;

void onAbortSignal(int) {
  ssize_t ignored = write(STDERR_FILENO, gFatalText, gFatalTextLength);
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
  _exit(3);
}

}  // namespace

void installAbortSignalHandler() {
  gFatalText = VyX_FatalText();
  gFatalTextLength = std::strlen(gFatalText);
  struct sigaction action {};
  action.sa_handler = onAbortSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, nullptr);
}
