/*
 * Wraps an open TRegistry key in functions that return 0 or -1, and builds string lists out of
 * single values. The list functions go through the integer and string helpers, so the first
 * failing value ends the whole operation. The char buffer reader goes through the TCString reader
 * and shares its rules for defaults and length.
 */
#include "ctxviewer/components/RegistryInfo.h"

#include <cstring>

int regWriteInt(TRegistry& reg, const char* name, uint32_t value) {
  return reg.writeInteger(name, value) ? 0 : -1;
}

int regReadInt(const TRegistry& reg, const char* name, uint32_t& out, uint32_t def) {
  if (reg.readInteger(name, out)) return 0;
  out = def;
  return -1;
}

// The size counts the terminating zero, so 5 keeps at most 4 bytes; 0 or less sets no limit. The
// default is used just for a missing value, and the result is still -1. If the value exists but
// cannot be read as a string, out stays as it was.
int regReadString(const TRegistry& reg, const char* name, TCString& out, int size, const char* def) {
  TCString text;
  if (!reg.readString(name, text)) {
    if (!reg.valueExists(name) && def) out = TCString(def);
    return -1;
  }
  if (size > 0 && text.length() > size - 1) text = TCString(text.c_str(), size - 1);
  out = text;
  return 0;
}

int regReadString(const TRegistry& reg, const char* name, char* buffer, int size, const char* def) {
  if (!buffer || size <= 0) return -1;
  TCString text;
  int r = regReadString(reg, name, text, size, def);
  if (r == 0 || (!reg.valueExists(name) && def)) {
    // The TCString reader does not shorten a default, so the length is limited here to leave room
    // for the zero.
    size_t n = std::min<size_t>(static_cast<size_t>(text.length()), static_cast<size_t>(size - 1));
    memcpy(buffer, text.c_str(), n);
    buffer[n] = 0;
  }
  return r;
}

int regWriteString(TRegistry& reg, const char* name, const char* text) {
  return reg.writeString(name, text) ? 0 : -1;
}

namespace {
TCString countName(const char* name) { return TCString(name) + "_Count"; }
TCString registryItemName(const char* name, int i) { return TCString(name) + "_Value_" + TCString(i, 10); }
}  // namespace

// The old content goes first, so a missing count leaves an empty list. A failure midway returns -1
// and keeps the items read so far.
int regReadStringList(const TRegistry& reg, const char* name, TCStringList& list) {
  list.freeAll();
  uint32_t count = 0;
  if (regReadInt(reg, countName(name), count, 0) != 0) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    TCString item;
    if (regReadString(reg, registryItemName(name, static_cast<int>(i)), item, 1024, "") != 0) return -1;
    list.add(item.c_str());
  }
  return 0;
}

int regWriteStringList(TRegistry& reg, const char* name, const TCStringList& list) {
  int r = regWriteInt(reg, countName(name), static_cast<uint32_t>(list.getCount()));
  // Items left from a longer list are not deleted: after 5 items, writing 3 keeps _Value_3 and
  // _Value_4, which the reader skips because of the count.
  for (int i = 0; r == 0 && i < list.getCount(); ++i) r = regWriteString(reg, registryItemName(name, i), list.textAt(i));
  return r;
}

int regReadBin(const TRegistry& reg, const char* name, void* buffer, int size) {
  std::vector<uint8_t> data;
  // The stored data must have exactly the expected size; otherwise the buffer is left untouched.
  if (!buffer || size < 0 || !reg.readBinary(name, data) || data.size() != static_cast<size_t>(size)) return -1;
  memcpy(buffer, data.data(), data.size());
  return 0;
}

int regWriteBin(TRegistry& reg, const char* name, const void* buffer, int size) {
  return size >= 0 && reg.writeBinary(name, buffer, static_cast<size_t>(size)) ? 0 : -1;
}

bool existRegistryEntry(const char* keyPath, HKEY root) {
  TRegistry reg(root ? root : HKEY_CURRENT_USER);
  return reg.openKeyReadOnly(keyPath);
}
