// INI files (the shared update configuration, the CA settings, the system
// descriptor, the API settings): what is read is written, and the text
// written reads back to the same sections, keys and values and writes
// the same bytes again.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "rtl/ini.h"
#include "rtl/TCStringList.h"

namespace {

// Every section's "key=value" lines, in order, and each value as a look-up finds it.
std::vector<std::string> entries(const TCMemIniFile& ini) {
  std::vector<std::string> out;
  TCStringList sections;
  ini.readSections(sections);
  for (int i = 0; i < sections.count(); ++i) {
    const char* section = sections.at(i)->c_str();
    TCStringList lines;
    ini.readSectionValues(section, lines);
    for (int k = 0; k < lines.count(); ++k) out.push_back(std::string(section) + "\n" + lines.at(k)->str());
    TCStringList keys;
    ini.readSection(section, keys);
    for (int k = 0; k < keys.count(); ++k) {
      VY_FUZZ_CHECK(ini.valueExists(section, keys.at(k)->c_str()));
      out.push_back(std::string(section) + "\n" + keys.at(k)->str() + "\n" +
                    ini.readString(section, keys.at(k)->c_str(), "").str());
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TCMemIniFile first;
  first.loadFromText(text.c_str());
  const std::string written = first.toText().str();
  TCMemIniFile second;
  second.loadFromText(written.c_str());
  VY_FUZZ_CHECK(entries(second) == entries(first));
  VY_FUZZ_CHECK(second.toText().str() == written);
  return 0;
}
