// The library's names, version and platform, by query number.
#pragma once

#include <cstdint>

namespace cryptolib {

enum LibraryInfoQuery : uint32_t {
  kInfoVersion = 1,        // "2.5.6.9"
  kInfoShortName = 2,      // "VyPlus"
  kInfoLongName = 3,
  kInfoFeatures = 4,       // processor, " OpenMP", then the fast paths found at run time
  kInfoShortTitle = 5,     // "VyPlus v2.5.6.9": the engine's name is built from it
  kInfoLongTitle = 6,
  kInfoProcessor = 7,      // the processor this build runs on, e.g. "x86_64"
  kInfoSystem = 8,         // system, a blank, processor, e.g. "Linux x86_64"
};

// Copies the answer (no terminating zero) into buffer and its length into
// *length; any other query answers "Unknown Info". -14 when length is null;
// -6 when buffer is null or *length is smaller than the answer, with the
// needed length written to *length. 0 otherwise.
int32_t GetLibraryInfo(uint32_t query, void* buffer, uint32_t* length);

}  // namespace cryptolib
