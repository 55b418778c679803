// Owner attributes: the table binding attribute names to the fields of the
// database record (a flag each) and the captions they are shown under.
#pragma once

#include <cstdint>

struct TVyXAttrDescriptor {
  const char* name;
  const char* caption;  // null: the crypto library's long name of `name`
  uint64_t flag;
};

inline constexpr unsigned kAttrDescriptorCount = 15;

const TVyXAttrDescriptor* getAttrDescriptorByIndex(unsigned i);
const char* getAttrNameByFlag(uint64_t flag);
// The part after the first '.' is compared (case-sensitively) with the names.
const TVyXAttrDescriptor* getAttrDescriptorByName(const char* name);
