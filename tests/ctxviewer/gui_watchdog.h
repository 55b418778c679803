// The watchdog of the widget tests. A test that has not ended after a bound
// (VY_TEST_WATCHDOG_SECONDS, default 120; 0 turns it off), or a step of it
// that has not, fails with its name
// and what the program shows: the top-level windows, the modal stack, the
// long work under its progress window and the modal hooks still waiting. The
// process then exits with status 1, so that a stall shows as a failure with
// its state instead of as a kill from outside.
#pragma once

#include <string>

namespace guitest {

// The bound of one test in seconds (0: none).
int watchdogSeconds();

// Starts the bound anew for the next step of the running test: a test of
// many independent steps (a table of scenarios) is bounded a step at a time.
void watchdogNextStep();

// What the program shows now, one line an item (GUI thread only): the
// top-level widgets, the modal stack (top first), the long work running.
std::string windowsReport();

}  // namespace guitest
