// The element list that `openssl asn1parse` prints for a DER file: offset,
// depth, header and content lengths, tag text and value text of every
// element, in encoding order.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/keys/test_util.h"

namespace nskztest {

struct Asn1Element {
  long offset = 0;
  int depth = 0;
  long header = 0;
  long length = 0;
  bool constructed = false;
  std::string tag;    // "SEQUENCE", "OBJECT", "cont [ 0 ]", ...
  std::string value;  // the text after ':' (an object name, an integer, a hex dump)
  long end() const { return offset + header + length; }
};

// Lines like "   12:d=2  hl=2 l=  10 cons: SET     :value".
inline std::vector<Asn1Element> asn1parse(const std::string& derFile, int* status) {
  const std::string out = keytest::run("openssl asn1parse -inform DER -in " + derFile, status);
  std::vector<Asn1Element> elements;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Asn1Element e;
    char kind[8] = {};
    int consumed = 0;
    if (std::sscanf(line.c_str(), " %ld:d=%d hl=%ld l=%ld %7[a-z]: %n", &e.offset, &e.depth, &e.header, &e.length,
                    kind, &consumed) < 5)
      continue;
    e.constructed = std::string(kind) == "cons";
    std::string rest = line.substr(static_cast<size_t>(consumed));
    const size_t colon = rest.find(':');
    e.tag = rest.substr(0, colon);
    const size_t dump = e.tag.find("[HEX DUMP]");  // an octet string shown in hexadecimal
    if (dump != std::string::npos) e.tag.erase(dump);
    while (!e.tag.empty() && e.tag.back() == ' ') e.tag.pop_back();
    if (colon != std::string::npos) e.value = rest.substr(colon + 1);
    elements.push_back(e);
  }
  return elements;
}

}  // namespace nskztest
