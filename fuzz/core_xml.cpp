// XML text to the node tree and back: a tree that can be written reads back
// to the same tree.
#include <cstdint>
#include <string>

#include "core/cfg/xml_node_parser.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TCXMLNodeParser first;
  first.setMacroMode(0);  // plain XML: no directive elements
  if (first.doParse(text.c_str()) != 0 || first.rootPtr() == nullptr) return 0;
  std::string written;
  if (!vyfuzz::writeTree(*first.rootPtr(), written)) return 0;
  TCXMLNodeParser second;
  second.setMacroMode(0);
  VY_FUZZ_CHECK(second.doParse(written.c_str()) == 0);
  VY_FUZZ_CHECK(second.rootPtr() != nullptr && vyfuzz::sameTree(*first.rootPtr(), *second.rootPtr()));
  return 0;
}
