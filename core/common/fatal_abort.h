// The fatal path of the library: called where an error leaves no way on. It
// marks the runtime as aborting, runs the runtime's abort hooks, shows the
// message, and ends the process with exit code 3. The library installs no
// signal handler: only a program may take SIGABRT (see the program's main()).
#pragma once

// Shows the fatal message to the user (the program installs one that opens a
// message box); null removes it. Without one the message goes to standard
// error only.
using TVyFatalDisplayHook = void (*)(const char* text, const char* caption);
void VyX_SetFatalDisplayHook(TVyFatalDisplayHook hook);

// The message of the fatal path.
const char* VyX_FatalText();

// The fatal path itself: the abort hooks (a hook may silence the message),
// the message on standard error and through the display hook (when set), then
// the process ends with exit code 3.
[[noreturn]] void VyX_FatalAbort();
