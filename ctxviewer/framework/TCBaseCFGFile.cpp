/*
 * Reads and writes settings by name in two stores, a section of an INI file and a registry key,
 * behind one interface. The base class builds lists and long texts from the virtual integer and
 * string calls, so they work on either store. The INI class hands its file and section names to
 * each call, and an empty file name makes its reads and writes fail. The registry class works on a
 * key that openKey must have opened first. The free functions at the end also take a key and value
 * name as one path.
 */
#include "ctxviewer/framework/TCBaseCFGFile.h"

#include <cstring>
#include <vector>

#include "rtl/ini.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {
TCString cfgItemName(const char* key, int index) {
  // Index 7 gives key_07 and 123 gives key_123; readList and writeList both take their names from
  // here.
  TCString n;
  n.printf("%s_%02d", key, index);
  return n;
}

TCString limited(const char* text) {
  TCString t(text);
  if (t.length() > TCIniFile::kMaxName) t = TCString(t.c_str(), TCIniFile::kMaxName);
  return t;
}

void copyText(char* buffer, int size, const char* text) {
  if (!buffer || size <= 0) return;
  // One byte is kept for the terminator: size 4 turns "abcdef" into "abc".
  size_t n = std::min(strlen(text), static_cast<size_t>(size - 1));
  memcpy(buffer, text, n);
  buffer[n] = 0;
}
}  // namespace

// Items are appended to what the list already holds. A missing item ends the read with false, and
// those read before it stay in the list.
bool TCBaseCFGFile::readList(const char* key, TCStringList& list) {
  uint32_t count = 0;
  if (!readInt(TCString(key) + "_count", count, 0)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    char item[260];
    if (!readString(cfgItemName(key, static_cast<int>(i)), item, sizeof item, "")) return false;
    list.add(item);
  }
  return true;
}

bool TCBaseCFGFile::writeList(const char* key, const TCStringList& list) {
  if (!writeInt(TCString(key) + "_count", static_cast<uint32_t>(list.getCount()))) return false;
  for (int i = 0; i < list.getCount(); ++i)
    if (!writeString(cfgItemName(key, i), list.textAt(i))) return false;
  return true;
}

bool TCBaseCFGFile::readText(const char* key, TCString& out, int size, const char* def) {
  std::vector<char> buffer(static_cast<size_t>(size), 0);
  bool ok = readString(key, buffer.data(), size, def);
  // Without a stored value or a default, out keeps its content. A value longer than size - 1 bytes
  // arrives cut.
  if (ok || def) out = TCString(buffer.data());
  return ok;
}

TCIniFile::TCIniFile(const char* fileName, const char* section) : file_(limited(fileName)), section_(limited(section)) {}

bool TCIniFile::writeInt(const char* key, uint32_t value) {
  return writeString(key, TCString(static_cast<unsigned>(value), 10));
}

bool TCIniFile::readInt(const char* key, uint32_t& value, uint32_t def) {
  char text[64];
  // The null default becomes an empty text in readString, so a missing key shows as false here and
  // not as a parsed default.
  if (!readString(key, text, sizeof text, nullptr)) {
    value = def;
    return false;
  }
  unsigned v = def;
  bool ok = TCString(text).asUInt(v, def, 10);
  value = v;
  return ok;
}

bool TCIniFile::readStruct(const char* key, void* buffer, int size) {
  if (file_.isEmpty() || !buffer || size < 0) return false;
  memset(buffer, 0, static_cast<size_t>(size));
  return getPrivateProfileStruct(section_, key, buffer, size, file_);
}

bool TCIniFile::writeStruct(const char* key, const void* buffer, int size) {
  return !file_.isEmpty() && writePrivateProfileStruct(section_, key, buffer, size, file_);
}

bool TCIniFile::readString(const char* key, char* buffer, int size, const char* def) {
  if (file_.isEmpty()) return false;
  // The answer is whether any text was copied: an empty value reads as false, a non-empty default
  // as true.
  return getPrivateProfileString(section_, key, def ? def : "", buffer, size, file_) > 0;
}

bool TCIniFile::writeString(const char* key, const char* text) {
  return !file_.isEmpty() && writePrivateProfileString(section_, key, text ? text : "", file_);
}

bool TCIniFile::exists() {
  if (file_.isEmpty()) return false;
  char names[256] = {0};
  // A null key asks for the names in the section, so a section without keys does not count as
  // existing.
  return getPrivateProfileString(section_, nullptr, "", names, sizeof names, file_) > 0;
}

bool TCIniFile::setSection(const char* section) {
  section_ = limited(section);
  return true;
}

bool TCRegKey::openKey(HKEY root, const char* path, unsigned flags) {
  close();
  // Kept for open() and for setSection(), which moves to another path with the same root and
  // flags.
  root_ = root;
  path_ = limited(path);
  flags_ = flags;
  return open();
}

bool TCRegKey::open() {
  close();
  return openRegKey(root_, path_, reg_, flags_);
}

bool TCRegKey::exists() { return regKeyExists(root_, path_); }

bool TCRegKey::writeInt(const char* key, uint32_t value) { return reg_.writeInteger(key, value); }

bool TCRegKey::readInt(const char* key, uint32_t& value, uint32_t def) {
  if (!reg_.isOpen()) return false;
  if (reg_.readInteger(key, value)) return true;
  value = def;
  return false;
}

bool TCRegKey::readStruct(const char* key, void* buffer, int size) {
  std::vector<uint8_t> data;
  if (!buffer || size < 0 || !reg_.readBinary(key, data)) return false;
  // Copies only what fits: 12 stored bytes for a size of 8 fill the buffer and return false, while
  // shorter data leaves the rest of the buffer as it was.
  memcpy(buffer, data.data(), std::min(data.size(), static_cast<size_t>(size)));
  return data.size() <= static_cast<size_t>(size);
}

bool TCRegKey::writeStruct(const char* key, const void* buffer, int size) {
  return size >= 0 && reg_.writeBinary(key, buffer, static_cast<size_t>(size));
}

bool TCRegKey::readString(const char* key, char* buffer, int size, const char* def) {
  if (!reg_.isOpen() || !buffer || size <= 0) return false;
  TCString text;
  if (reg_.readString(key, text)) {
    copyText(buffer, size, text);
    return true;
  }
  // The default is delivered but the answer stays false, so a caller can tell it from a stored
  // value.
  if (def) copyText(buffer, size, def);
  return false;
}

bool TCRegKey::writeString(const char* key, const char* text) { return reg_.writeString(key, text); }

bool openRegKey(HKEY root, const char* path, TRegistry& key, unsigned flags) {
  key.setRootKey(root);
  if (flags & kRegReadOnly) return key.openKeyReadOnly(path);
  if (key.openKey(path, false)) return true;
  if (!(flags & kRegCreate)) return false;
  if (key.openKey(path, true)) return true;
  TCString text;
  text.printf(vlmTranslateString("Не удалось создать раздел реестра \"%s\"."), path ? path : "");
  rtlShowMessage(text, 1);
  return false;
}

bool regKeyExists(HKEY root, const char* path) {
  TRegistry key;
  return openRegKey(root, path, key, kRegReadOnly);
}

namespace {
// "key\path.ValueName" around the last '.'; both parts non-empty.
bool splitValuePath(const char* path, TCString& keyPath, TCString& valueName) {
  // The last dot splits, so the key path may hold dots itself: "a.b\c.d" gives "a.b\c" and "d".
  const char* dot = path ? strrchr(path, '.') : nullptr;
  if (!dot || dot == path || !dot[1]) return false;
  keyPath = TCString(path, static_cast<int>(dot - path));
  valueName = TCString(dot + 1);
  return true;
}
}  // namespace

bool openRegValuePath(HKEY root, const char* path, TCString& valueName, TRegistry& key, unsigned flags) {
  TCString keyPath;
  return splitValuePath(path, keyPath, valueName) &&
         openRegKey(root ? root : HKEY_CURRENT_USER, keyPath, key, flags);
}

bool writeRegPathString(const char* path, const char* text, HKEY root) {
  TRegistry key;
  TCString name;
  return openRegValuePath(root, path, name, key, kRegCreate) && key.writeString(name, text);
}

bool readRegPathString(const char* path, char* buffer, int size, const char* def, HKEY root) {
  TCString keyPath, name;
  TCRegKey key;
  // The buffer stays untouched, default included, when the path does not split or the key does not
  // open.
  return splitValuePath(path, keyPath, name) && key.openKey(root ? root : HKEY_CURRENT_USER, keyPath, kRegReadOnly) &&
         key.readString(name, buffer, size, def);
}
