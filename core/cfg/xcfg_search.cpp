#include <string>

#include "core/cfg/xml_node_parser.h"
#include "core/xml/doc_file.h"
#include "core/xml/doc_text.h"

std::string findXCFGFile(const std::string& name, const std::string& baseDir) {
  if (name.empty()) return {};
  std::string p = vydoc::joinPath(baseDir, name);
  if (vydoc::fileExists(p)) return p;
  return {};
}
