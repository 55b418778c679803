// Configuration files: directives ("__include", "__subst", "__defines",
// "__inherits") and the file-information instruction. Includes point
// nowhere: the file sits in a folder that does not exist. What is read is
// written back, and the integrity byte walk runs over it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/cfg/xml_node_parser.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xml_tree.h"

namespace {

bool countBytes(void* ctx, const void*, int len) {
  *static_cast<long*>(ctx) += len;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TCXMLNodeParser parser(true);
  parser.setFileName("/nonexistent-vy-fuzz/input.xcfg");
  if (parser.doParse(text.c_str()) != 0 || parser.rootPtr() == nullptr) return 0;
  VY_FUZZ_CHECK(parser.rootPtr()->subtreeHeight(TCXMLBaseParser::kMaxDepth + 1) <= TCXMLBaseParser::kMaxDepth);
  long fed = 0;
  (void)parser.rootPtr()->calcHesh(countBytes, &fed, "hash");
  std::string written;
  (void)vyfuzz::writeTree(*parser.rootPtr(), written);
  return 0;
}
