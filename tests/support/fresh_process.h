// Tests that need a process of their own: they depend on state that no test
// before them changed, or leave state that cannot be undone within a process
// (libraries loaded, OpenSSL's tables, the tokens of a loaded PKCS#11
// module). When the binary runs more than this test in one process, such a
// test runs again alone in a child process of the binary.
#pragma once

#include <string>

namespace vytest {

// False when the current test is the only one this process runs (it goes on
// here); otherwise runs it alone in a child process, takes over the child's
// verdict (failure with its output, or skip) and returns true.
bool RanAloneInAChild();

// Runs the named test (disabled ones too) alone in a child process of this
// binary and takes over its verdict. environment: a shell prefix that sets
// up the child's environment (as "env -u NAME NAME2=value"), or "".
void RunAlone(const std::string& test, const std::string& environment = "");

}  // namespace vytest

// At the start of a test body: the rest runs only in a process of its own.
#define VY_ALONE_IN_A_PROCESS()                  \
  do {                                           \
    if (::vytest::RanAloneInAChild()) return;    \
  } while (0)
