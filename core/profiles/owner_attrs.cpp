/*
 * Looks up rows of one fixed table that ties attribute names to flag bits, by position, by flag or
 * by name.
 */
#include "core/profiles/owner_attrs.h"

#include <cstring>

namespace {

const TVyXAttrDescriptor kAttrTable[kAttrDescriptorCount + 1] = {
    {"lockPassword", "Фраза для блокирования сертификата", 0x20000000},
    {"CN", nullptr, 0x1},
    {"O", nullptr, 0x2},
    {"OU", nullptr, 0x4},
    {"serialNumber", nullptr, 0x8},
    {"email", "Эл.почта", 0x100},
    {"velmarExtUserID", nullptr, 0x400000},
    {"EDRPOU_Code", nullptr, 0x800000},
    {"DRFOU_Code", nullptr, 0x2000000},
    {"velmarPSPNumber", nullptr, 0x8000000},
    {"tokenInfo", nullptr, 0x10000000},
    {"cardID", nullptr, 0x40000000},
    {"title", nullptr, 0x80000000},
    {"unzr", nullptr, 0x100000000},
    {"telephoneNumber", nullptr, 0x200000000},
    {nullptr, nullptr, 0},
};

}  // namespace

// Index 15 is still inside the 16-row array and gives the closing row, whose name is null; from 16
// on the result is null.
const TVyXAttrDescriptor* getAttrDescriptorByIndex(unsigned i) {
  return i <= kAttrDescriptorCount ? &kAttrTable[i] : nullptr;
}

// The flag must equal one row's value: 0x1 gives "CN", but the combination 0x3 gives null.
const char* getAttrNameByFlag(uint64_t flag) {
  for (unsigned i = 0; i < kAttrDescriptorCount; ++i)
    if (kAttrTable[i].flag == flag) return kAttrTable[i].name;
  return nullptr;
}

const TVyXAttrDescriptor* getAttrDescriptorByName(const char* name) {
  if (name == nullptr) return nullptr;
  const char* dot = strchr(name, '.');
  const char* key = dot != nullptr ? dot + 1 : name;
  // Both "subject.CN" and "CN" reach the row with flag 0x1. The loop ends before the closing row,
  // whose null name strcmp cannot take.
  for (unsigned i = 0; i < kAttrDescriptorCount; ++i)
    if (strcmp(kAttrTable[i].name, key) == 0) return &kAttrTable[i];
  return nullptr;
}
