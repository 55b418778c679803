/*
 * Keeps typed registry values as prefixed text in a TCSettings object. TRegistry holds one
 * normalised key path and passes its reads and writes to the single TCRegistryStore, which encodes
 * and decodes the values. A change marks the store dirty and is saved at once, or when the
 * outermost batch ends. A false answer from a write can therefore mean either a refused argument
 * or a failed save.
 */
#include "ctxviewer/framework/registry.h"

#include <errno.h>

#include <cstring>

#include "rtl/files.h"
#include "rtl/messages.h"
#include "rtl/settings.h"
#include "rtl/textutil.h"

namespace {

std::string escapeText(const std::string& s) {
  std::string out;
  // The unsigned type matters: UTF-8 bytes from 0x80 up would be negative in a signed char and be
  // escaped as control characters. Byte 0x01 becomes \x01.
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char b[8];
          snprintf(b, sizeof b, "\\x%02X", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string unescapeText(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    if (n == 'r') out += '\r';
    else if (n == 'n') out += '\n';
    else if (n == 't') out += '\t';
    else if (n == 'x' && i + 2 < s.size() + 0 && i + 2 <= s.size() - 1) {
      unsigned char b = 0;
      if (hex2bin(s.substr(i + 1, 2).c_str(), &b, 1) == 1) {
        out += static_cast<char>(b);
        i += 2;
      } else {
        out += "\\x";
      }
    } else {
      // Drops the backslash before any other character, which is also how a doubled backslash
      // becomes one again.
      out += n;
    }
  }
  return out;
}

std::string encodeValue(const TRegValue& v) {
  switch (v.type) {
    case REG_DWORD: {
      uint32_t d = 0;
      // Missing high bytes count as zero: the bytes 01 02 give 0x0201, stored as "dword:513".
      for (size_t i = 0; i < 4 && i < v.data.size(); ++i) d |= uint32_t(v.data[i]) << (8 * i);
      return "dword:" + std::to_string(d);
    }
    case REG_BINARY:
      return "hex:" + bin2hex(v.data.data(), v.data.size());
    // A REG_NONE value is also written as text, so it reads back as REG_SZ.
    default:
      return "sz:" + escapeText(std::string(v.data.begin(), v.data.end()));
  }
}

TRegValue decodeValue(const std::string& text) {
  TRegValue v;
  auto startsWith = [&](const char* p) { return text.compare(0, strlen(p), p) == 0; };
  if (startsWith("dword:")) {
    v.type = REG_DWORD;
    // Text that is not a number gives 0, and only the low 32 bits are kept.
    uint32_t d = static_cast<uint32_t>(strtoull(text.c_str() + 6, nullptr, 10));
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<uint8_t>(d >> (8 * i)));
  } else if (startsWith("hex:")) {
    v.type = REG_BINARY;
    std::string hex = text.substr(4);
    v.data.resize(hex.size() / 2);
    // Bad digits leave an empty REG_BINARY value, not a partly filled one.
    if (hex2bin(hex.c_str(), v.data.data(), static_cast<int>(v.data.size())) < 0) v.data.clear();
  } else {
    v.type = REG_SZ;
    // Only "sz:" text is unescaped; in text without a prefix, a backslash followed by n stays two
    // characters.
    std::string t = startsWith("sz:") ? unescapeText(text.substr(3)) : text;
    v.data.assign(t.begin(), t.end());
  }
  return v;
}

}  // namespace

TCRegistryStore& TCRegistryStore::instance() {
  // Never deleted, so destructors of static objects can still use the store at exit.
  static TCRegistryStore* store = new TCRegistryStore();
  return *store;
}

TCString TCRegistryStore::programName() {
  const char* name = program_invocation_short_name;
  // The name follows the executable, so a renamed program uses a different store.
  return TCString(name && *name ? name : "VyX509_CTXViewer") + "_registry";
}

TCRegistryStore::TCRegistryStore() { reload(); }

TCString TCRegistryStore::fileName() const { return settings_->fileName(); }

void TCRegistryStore::reload() {
  // Unsaved changes go with the old settings object, hence the cleared flag. The batch depth is
  // kept, so a batch open across a reload still ends correctly.
  settings_ = std::make_unique<TCSettings>(programName().c_str(), false, true);
  dirty_ = false;
}

bool TCRegistryStore::keyExists(const char* path) const {
  return !TCSettings::normaliseKey(path).isEmpty() && settings_->keyExists(path);
}

bool TCRegistryStore::createKey(const char* path) {
  if (TCSettings::normaliseKey(path).isEmpty()) return false;
  // An existing key counts as success and causes no save.
  if (settings_->keyExists(path)) return true;
  settings_->addKey(path);
  return changed();
}

bool TCRegistryStore::deleteKey(const char* path) {
  if (!settings_->keyExists(path)) return false;
  settings_->deleteKey(path);
  return changed();
}

bool TCRegistryStore::queryValue(const char* path, const char* name, TRegValue& out) const {
  if (!settings_->exists(path, name)) return false;
  out = decodeValue(settings_->readString(path, name).str());
  return true;
}

bool TCRegistryStore::setValue(const char* path, const char* name, const TRegValue& value) {
  if (!name || !*name || TCSettings::normaliseKey(path).isEmpty()) return false;
  settings_->writeString(path, name, encodeValue(value).c_str());
  return changed();
}

bool TCRegistryStore::deleteValue(const char* path, const char* name) {
  if (!settings_->exists(path, name)) return false;
  settings_->deleteValue(path, name);
  return changed();
}

int TCRegistryStore::valueNames(const char* path, TCStringList& out) const {
  return settings_->names(path, out);
}

bool TCRegistryStore::changed() {
  dirty_ = true;
  // Inside a batch true only means the change is held in memory; a failed save shows up in
  // endBatch.
  return batch_ > 0 ? true : flush();
}

bool TCRegistryStore::flush() {
  if (!dirty_) return true;
  int r = settings_->sync();
  if (r < 0) {
    // dirty_ stays set after a failure, so the next change or flush tries the save again.
    vyShowErrorMessage(nullptr, rtlErrorCode(r), 0, "Не удалось сохранить настройки в файл %s",
                       settings_->fileName().c_str());
    return false;
  }
  dirty_ = false;
  return true;
}

void TCRegistryStore::beginBatch() { ++batch_; }

bool TCRegistryStore::endBatch() {
  // With two nested batches the first end takes the depth from 2 to 1 and saves nothing; the
  // second reaches 0 and flushes. An end without a begin just flushes, and the depth never goes
  // below zero.
  if (batch_ > 0 && --batch_ > 0) return true;
  return flush();
}

bool TRegistry::openKey(const char* path, bool canCreate) {
  // Closing first means a failed open leaves no key open, so later writes can't land in the
  // previous key.
  closeKey();
  if (root_ != HKEY_CURRENT_USER) return false;
  TCRegistryStore& store = TCRegistryStore::instance();
  if (!store.keyExists(path) && !(canCreate && store.createKey(path))) return false;
  path_ = TCSettings::normaliseKey(path);
  open_ = true;
  readOnly_ = false;
  return true;
}

bool TRegistry::openKeyReadOnly(const char* path) {
  closeKey();
  if (root_ != HKEY_CURRENT_USER || !TCRegistryStore::instance().keyExists(path)) return false;
  path_ = TCSettings::normaliseKey(path);
  open_ = true;
  readOnly_ = true;
  return true;
}

bool TRegistry::keyExists(const char* path) const {
  // The path is a full one; it is not taken relative to the open key.
  return root_ == HKEY_CURRENT_USER && TCRegistryStore::instance().keyExists(path);
}

bool TRegistry::valueExists(const char* name) const {
  TRegValue v;
  return readValue(name, v);
}

TRegDataType TRegistry::dataType(const char* name) const {
  TRegValue v;
  return readValue(name, v) ? v.type : REG_NONE;
}

bool TRegistry::readValue(const char* name, TRegValue& out) const {
  return open_ && TCRegistryStore::instance().queryValue(path_.c_str(), name, out);
}

bool TRegistry::writeValue(const char* name, const TRegValue& value) {
  // Refuses when no key is open or the key was opened read-only, which covers the typed writers
  // below as well.
  return open_ && !readOnly_ && TCRegistryStore::instance().setValue(path_.c_str(), name, value);
}

bool TRegistry::deleteValue(const char* name) {
  return open_ && !readOnly_ && TCRegistryStore::instance().deleteValue(path_.c_str(), name);
}

bool TRegistry::readInteger(const char* name, uint32_t& out) const {
  TRegValue v;
  // Types are not converted: a stored "5" without a prefix is REG_SZ and fails here. On failure
  // out keeps its value, so a caller can preset a default.
  if (!readValue(name, v) || v.type != REG_DWORD || v.data.size() != 4) return false;
  out = uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 | uint32_t(v.data[3]) << 24;
  return true;
}

bool TRegistry::writeInteger(const char* name, uint32_t value) {
  TRegValue v;
  v.type = REG_DWORD;
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return writeValue(name, v);
}

bool TRegistry::readString(const char* name, TCString& out) const {
  TRegValue v;
  if (!readValue(name, v) || v.type != REG_SZ) return false;
  out = TCString(std::string(v.data.begin(), v.data.end()));
  return true;
}

bool TRegistry::writeString(const char* name, const char* text) {
  TRegValue v;
  v.type = REG_SZ;
  // A null text is stored as an empty string.
  if (text) v.data.assign(text, text + strlen(text));
  return writeValue(name, v);
}

bool TRegistry::readBinary(const char* name, std::vector<uint8_t>& out) const {
  TRegValue v;
  if (!readValue(name, v) || v.type != REG_BINARY) return false;
  out = std::move(v.data);
  return true;
}

bool TRegistry::writeBinary(const char* name, const void* data, size_t size) {
  TRegValue v;
  v.type = REG_BINARY;
  const auto* b = static_cast<const uint8_t*>(data);
  // Null data writes an empty value whatever size says.
  if (b) v.data.assign(b, b + size);
  return writeValue(name, v);
}
