/*
 * Finds a file by name, first in the base directory and then in each configured folder in order;
 * the first existing path wins.
 */
#include <string>

#include "core/cfg/xml_node_parser.h"
#include "core/common/cfg_macros.h"
#include "core/xml/doc_file.h"
#include "core/xml/doc_text.h"

std::string findXCFGFile(const std::string& name, const std::string& baseDir) {
  if (name.empty()) return {};
  std::string p = vydoc::joinPath(baseDir, name);
  if (vydoc::fileExists(p)) return p;
  std::string folders = getCFGMacroValue("xcfgInclude").str();
  if (folders.empty()) return {};
  for (const std::string& raw : vydoc::split(folders, ";")) {
    std::string entry = vydoc::trim(raw);
    if (entry.empty()) continue;
    // An entry such as "../shared" also starts with a dot, so it is taken from baseDir too.
    std::string candidate = entry[0] == '.' ? vydoc::joinPath(vydoc::joinPath(baseDir, entry), name)
                                            : vydoc::joinPath(entry, name);
    if (vydoc::fileExists(candidate)) return candidate;
  }
  return {};
}
