// Helpers of the XML-based targets: a node tree written back as text and
// the structural comparison of two trees.
#pragma once

#include <string>
#include <vector>

#include "core/xml/xml_node.h"

namespace vyfuzz {

// The tree's text form as one document; false when some name or text
// cannot be written as XML.
inline bool writeTree(const TCXMLNode& root, std::string& out) {
  std::vector<std::string> lines;
  if (!root.putStrings(lines, -1, true)) return false;
  out.clear();
  for (const std::string& l : lines) out += l + "\n";
  return true;
}

// Names, values, attributes and children in order.
inline bool sameTree(const TCXMLNode& a, const TCXMLNode& b) {
  std::vector<std::pair<const TCXMLNode*, const TCXMLNode*>> stack{{&a, &b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x->name() != y->name() || x->getValue() != y->getValue() || x->nodesCount() != y->nodesCount()) return false;
    const auto& ax = x->getAttributes();
    const auto& ay = y->getAttributes();
    if (ax.size() != ay.size()) return false;
    for (size_t i = 0; i < ax.size(); ++i)
      if (ax[i]->name() != ay[i]->name() || ax[i]->value() != ay[i]->value()) return false;
    for (int i = 0; i < x->nodesCount(); ++i) stack.emplace_back(x->at(i), y->at(i));
  }
  return true;
}

}  // namespace vyfuzz
