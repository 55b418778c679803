// JSON text to the node tree; every member is read through the typed
// getters of its owner. The reader has no writer: only crashes are sought.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json/json_parser.h"

namespace {

void walk(const TCJSNode& root) {
  std::vector<const TCJSNode*> stack{&root};
  while (!stack.empty()) {
    const TCJSNode* n = stack.back();
    stack.pop_back();
    (void)n->value();
    const std::string name = n->name();
    if (n->owner() != nullptr && !name.empty() && name.find('/') == std::string::npos) {
      const TCJSNode* owner = n->owner();
      (void)owner->getStringValue(name.c_str(), "");
      (void)owner->getIntValue(name.c_str(), 0);
      (void)owner->getHexValue(name.c_str(), 0);
      (void)owner->getBoolValue(name.c_str(), false);
      (void)owner->byPath(name.c_str());
    }
    for (int i = 0; i < n->count(); ++i) stack.push_back(n->at(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TCJSParser parser;
  const int r = parser.parse(text.c_str(), static_cast<unsigned>(text.size()));
  if (r >= 0) walk(parser.root());
  return 0;
}
