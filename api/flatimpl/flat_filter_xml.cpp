// Database filters kept as XML, handed to C callers in the flat form the
// enumeration takes.
#include <cstring>

#include "api/db/object_rec.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/date_ranges.h"
#include "core/cfg/xml_node_parser.h"
#include "core/common/result_codes.h"

// Reads the whole file, picks the node at index and turns it into a filter object, which then
// fills the outputs. xmlFile and filterRec are required; ranges and kind may be null and are then
// skipped.
extern "C" uint32_t VyXDB_LoadFilter(const char* xmlFile, int32_t index, TVyXObjectRec* filterRec,
                                     TVyXDBDateRanges* ranges, int32_t* kind) {
  if (xmlFile == nullptr || filterRec == nullptr) return vyrc::kParameterMissing;
  try {
    TCXMLNodeParser parser;
    if (parser.load(xmlFile) != 0 || parser.nodes() == nullptr) return vyrc::kReadError;
    // Checked before at(index) is called: with 3 nodes, 0 to 2 pass, while -1 and 3 give
    // kParameterMissing, the same code as a null argument.
    if (index < 0 || index >= parser.nodes()->nodesCount()) return vyrc::kParameterMissing;
    TVyXDBFilter filter(TVyXDBFilter::kCertificateClass);
    filter.fromXML(parser.nodes()->at(index));
    objectInfo2ObjectRec(filter, filterRec);
    if (ranges != nullptr) {
      // Zeroed first, so a bound that is not in force reads as 0.
      memset(ranges, 0, sizeof *ranges);
      for (const TVyXDateRangeField& r : kVyXDateRangeFields)
        if (filter.inForce(r.bound)) ranges->*r.field = static_cast<uint32_t>(filter.bound(r.bound));
    }
    // The archive selector back as the enumeration's kind.
    if (kind != nullptr) *kind = filter.arcType() == 0 ? 1 : filter.arcType() == 1 ? 2 : 3;
    return 0;
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}

VYX_UNDERSCORE_ALIAS(VyXDB_LoadFilter)
