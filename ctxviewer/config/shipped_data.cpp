/*
 * Copies the shipped data tree into a user folder under the same relative paths. Files already
 * there are left alone, and a failed copy is logged without ending the walk.
 */
#include "ctxviewer/config/shipped_data.h"

#include <filesystem>
#include <system_error>

#include "core/common/cfg_macros.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {
constexpr int kMaxShippedFiles = 256;  // the walk is bounded; a few files ship
}

TCString shippedDataFolder() { return getShippedDataPath(); }

int installShippedData(const char* toFolder) {
  const TCString target = toFolder != nullptr && *toFolder ? TCString(toFolder) : getCFGMacroValue("APPLDATA");
  const std::filesystem::path from(shippedDataFolder().c_str());
  std::error_code error;
  if (target.isEmpty() || !std::filesystem::is_directory(from, error)) return 0;
  int copied = 0;
  int seen = 0;
  // The increment(error) form ends the loop on a failed step instead of throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(from, error);
       !error && it != std::filesystem::recursive_directory_iterator() && seen < kMaxShippedFiles;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    // Counted before the existence test, so files the user already has use up the limit too, while
    // directories do not.
    ++seen;
    const std::filesystem::path relative = it->path().lexically_relative(from);
    // For example, from/a/b.xml is copied to target/a/b.xml.
    const std::filesystem::path to = std::filesystem::path(target.c_str()) / relative;
    if (fileExists(to.c_str())) continue;
    makeDirectory(to.parent_path().c_str(), 0700);
    if (copyFile(it->path().c_str(), to.c_str(), true) == 0)
      ++copied;
    else
      VY_HLogFmtText(0, vlmTranslateString("Файл данных программы %s не скопирован в %s"), it->path().c_str(), to.c_str());
  }
  return copied;
}
