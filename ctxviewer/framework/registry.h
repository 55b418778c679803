// Per-user registry stand-in over the runtime's settings store.
//
// The program's registry is one INI file, "<program>_registry.ini", in the
// settings folder (${XDG_CONFIG_HOME:-$HOME/.config}/Velmar). A key path is a
// section: '\' and '/' are one separator, names compare case-insensitively,
// and every key keeps its whole path, so "Software\Velmar\A" and "A" are two
// keys. Only HKEY_CURRENT_USER exists; the other roots fail. Values keep their
// type in the stored text: "dword:<unsigned decimal>", "sz:<text>" (backslash
// escapes for '\', CR, LF, TAB and other control characters) and
// "hex:<bytes>". A text without a type prefix reads as a string.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

class TCSettings;

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

enum TRegDataType : uint32_t { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

struct TRegValue {
  TRegDataType type = REG_NONE;
  std::vector<uint8_t> data;   // REG_SZ: the UTF-8 text without terminator; REG_DWORD: 4 bytes, little-endian
};

// The process-wide store. Changes are kept in memory and written (atomically)
// when the outermost TCRegistryBatch ends, or at once outside a batch.
class TCRegistryStore {
 public:
  static TCRegistryStore& instance();
  // The file's base name: "<program>_registry" (program = the executable's name).
  static TCString programName();
  TCString fileName() const;
  // Drops what is in memory and reads the file again.
  void reload();

  bool keyExists(const char* path) const;
  bool createKey(const char* path);
  bool deleteKey(const char* path);
  bool queryValue(const char* path, const char* name, TRegValue& out) const;
  bool setValue(const char* path, const char* name, const TRegValue& value);
  bool deleteValue(const char* path, const char* name);
  int valueNames(const char* path, TCStringList& out) const;

  // Writes pending changes now; a failure is shown through the runtime's
  // message display and answered false (the file on disk stays as it was).
  bool flush();
  void beginBatch();
  bool endBatch();

 private:
  TCRegistryStore();
  bool changed();
  std::unique_ptr<TCSettings> settings_;
  int batch_ = 0;
  bool dirty_ = false;
};

// Groups the writes of one operation into one save of the file.
class TCRegistryBatch {
 public:
  TCRegistryBatch() { TCRegistryStore::instance().beginBatch(); }
  ~TCRegistryBatch() { if (!done_) TCRegistryStore::instance().endBatch(); }
  bool finish() { done_ = true; return TCRegistryStore::instance().endBatch(); }
  TCRegistryBatch(const TCRegistryBatch&) = delete;
  TCRegistryBatch& operator=(const TCRegistryBatch&) = delete;
 private:
  bool done_ = false;
};

// One open key, the stand-in of the window framework's registry object. Every
// operation answers false instead of raising; values are read and written
// only while a key is open.
class TRegistry {
 public:
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}
  HKEY rootKey() const { return root_; }
  void setRootKey(HKEY root) { closeKey(); root_ = root; }
  bool openKey(const char* path, bool canCreate);
  bool openKeyReadOnly(const char* path);
  void closeKey() { open_ = false; }
  bool isOpen() const { return open_; }
  bool readOnly() const { return readOnly_; }
  const TCString& currentPath() const { return path_; }
  bool keyExists(const char* path) const;

  bool valueExists(const char* name) const;
  TRegDataType dataType(const char* name) const;
  bool readValue(const char* name, TRegValue& out) const;
  bool writeValue(const char* name, const TRegValue& value);
  bool deleteValue(const char* name);

  bool readInteger(const char* name, uint32_t& out) const;
  bool writeInteger(const char* name, uint32_t value);
  bool readString(const char* name, TCString& out) const;
  bool writeString(const char* name, const char* text);
  bool readBinary(const char* name, std::vector<uint8_t>& out) const;
  bool writeBinary(const char* name, const void* data, size_t size);

 private:
  HKEY root_;
  TCString path_;
  bool open_ = false;
  bool readOnly_ = false;
};
