// The library's ending of abort(): an assertion failure or abort() that no
// other handler takes ends here, with a message and exit code 3.
#pragma once

// Shows the fatal message to the user (the program installs one that opens a
// message box); null removes it. Without one the message goes to standard
// error only.
using TVyFatalDisplayHook = void (*)(const char* text, const char* caption);
void VyX_SetFatalDisplayHook(TVyFatalDisplayHook hook);

// Installs the handler of SIGABRT unless the process already has one.
void installFatalAbortHandler();

// The fatal path itself: message to standard error, the display hook (when
// set), then the process ends with exit code 3.
[[noreturn]] void VyX_FatalAbort();
