// Shared helpers of the rtl tests.
#pragma once

#include <string>

namespace rtltest {
// A private temporary folder made for this test process (HOME, XDG_CONFIG_HOME,
// XDG_STATE_HOME and XDG_DATA_HOME point below it, so no test touches the
// real user's files).
const std::string& tempRoot();
// A fresh empty folder below tempRoot().
std::string freshDir(const char* name);
void writeAll(const std::string& path, const std::string& data);
}  // namespace rtltest
