// Object-database filters and records: database filters and
// auto-confirmation rules read from XML, and flat C records read from raw
// bytes. The first byte picks the form, the rest is its text or record.
// What is read is written back and read again: the second writing equals
// the first, and both filters make the same SQL condition.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "api/db/ac_filter.h"
#include "api/db/object_rec.h"
#include "core/cfg/xml_node_parser.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xml_tree.h"

namespace {

// Elements whose reading is tried: the root and its first children (each
// also takes its ancestors' attributes).
constexpr int kElementsTried = 8;

template <typename Filter>
void filterRoundTrip(TCXMLNode* node) {
  Filter first;
  first.fromXML(node);
  TCXMLNode written("filter");
  first.toXML(&written);
  Filter second;
  second.fromXML(&written);
  TCXMLNode again("filter");
  second.toXML(&again);
  VY_FUZZ_CHECK(vyfuzz::sameTree(written, again));

  const std::string extra = node->getValue();
  const std::string condition = first.makeAdditionalSQLCondition(extra.c_str());
  VY_FUZZ_CHECK(second.makeAdditionalSQLCondition(extra.c_str()) == condition);
  first.prepare(extra.c_str());
}

void filtersFromXml(const std::string& text) {
  TCXMLNodeParser doc;
  doc.setMacroMode(0);
  if (doc.doParse(text.c_str()) != 0 || doc.rootPtr() == nullptr) return;
  TCXMLNode* root = doc.rootPtr();
  const int children = std::min(root->nodesCount(), kElementsTried - 1);
  for (int i = -1; i < children; ++i) {
    TCXMLNode* node = i < 0 ? root : root->at(i);
    filterRoundTrip<TVyXDBFilter>(node);
    filterRoundTrip<TVyXACFilter>(node);
  }
}

// A flat record as the API's caller hands it in: any bytes, unterminated
// texts included. Read, written and read again to the same record.
void flatRecord(const uint8_t* data, size_t size) {
  TVyXObjectRec rec;
  std::memset(&rec, 0, sizeof rec);
  std::memcpy(&rec, data, std::min(size, sizeof rec));
  TVyXDBDescriptor first;
  objectRec2ObjectInfo(&rec, first);
  TVyXObjectRec written;
  objectInfo2ObjectRec(first, &written);
  TVyXDBDescriptor second;
  objectRec2ObjectInfo(&written, second);
  VY_FUZZ_CHECK(second.compareByField(first, 0) == 0);
  TVyXObjectRec again;
  objectInfo2ObjectRec(second, &again);
  VY_FUZZ_CHECK(std::memcmp(&written, &again, sizeof written) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    filtersFromXml(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  else
    flatRecord(data + 1, size - 1);
  return 0;
}
