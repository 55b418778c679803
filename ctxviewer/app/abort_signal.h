// The program's ending of abort(): SIGABRT writes the fatal message to
// standard error and ends the process with exit code 3. The handler does
// nothing but write and _exit, the only calls safe in any state the signal
// may interrupt. Libraries install no signal handlers: main() calls this.
#pragma once

void installAbortSignalHandler();
