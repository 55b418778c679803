// Certificate profiles from XML: each element below the root read as a
// profile; a profile taken is saved, written as text, read back and taken
// again to the same profile.
#include <cstdint>
#include <string>

#include "core/cfg/xml_node_parser.h"
#include "core/profiles/profile_descriptor.h"
#include "core/profiles/profile_xml.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TCXMLNodeParser doc;
  doc.setMacroMode(0);
  if (doc.doParse(text.c_str()) != 0 || doc.rootPtr() == nullptr) return 0;
  for (int i = 0; i < doc.rootPtr()->nodesCount(); ++i) {
    TCXProfileDescriptor first;
    if (!initProfile(doc.rootPtr()->at(i), &first)) continue;
    TCXMLNode saved("x");
    VY_FUZZ_CHECK(saveProfileToXML(&first, &saved));
    std::string written;
    if (!vyfuzz::writeTree(saved, written)) continue;
    TCXMLNodeParser reread;
    reread.setMacroMode(0);
    VY_FUZZ_CHECK(reread.doParse(written.c_str()) == 0 && reread.rootPtr() != nullptr);
    TCXProfileDescriptor second;
    VY_FUZZ_CHECK(initProfile(reread.rootPtr(), &second));
    VY_FUZZ_CHECK(second.id == first.id && second.caption == first.caption && second.flags == first.flags);
    VY_FUZZ_CHECK(second.nameList.count() == first.nameList.count());
    VY_FUZZ_CHECK(second.presetExtList.equal(&first.presetExtList));
  }
  return 0;
}
