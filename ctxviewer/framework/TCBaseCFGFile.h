// One key/value interface for settings, whatever holds them: an INI file
// section (TCIniFile) or a registry key of the settings store (TCRegKey).
// Texts are UTF-8; a buffer size counts the terminator.
#pragma once

#include <cstdint>

#include "ctxviewer/framework/registry.h"
#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

class TCBaseCFGFile {
 public:
  virtual ~TCBaseCFGFile() = default;
  virtual bool writeInt(const char* key, uint32_t value) { (void)key; (void)value; return false; }
  // True when a stored value was read (value = default otherwise, where the store says so).
  virtual bool readInt(const char* key, uint32_t& value, uint32_t def) { (void)key; (void)value; (void)def; return false; }
  virtual bool readStruct(const char* key, void* buffer, int size) { (void)key; (void)buffer; (void)size; return false; }
  virtual bool writeStruct(const char* key, const void* buffer, int size) { (void)key; (void)buffer; (void)size; return false; }
  virtual bool readString(const char* key, char* buffer, int size, const char* def) {
    (void)key; (void)buffer; (void)size; (void)def;
    return false;
  }
  virtual bool writeString(const char* key, const char* text) { (void)key; (void)text; return false; }
  // A list as key_count and key_00, key_01, ... (three digits from 100).
  virtual bool readList(const char* key, TCStringList& list);
  virtual bool writeList(const char* key, const TCStringList& list);
  virtual bool exists() { return false; }
  virtual bool open() { return false; }
  virtual void close() {}
  virtual bool setSection(const char* section) { (void)section; return true; }
  virtual TCString getSection() const { return TCString(); }

  // A text of any length (the value's whole text), for callers without a buffer size.
  bool readText(const char* key, TCString& out, int size, const char* def = nullptr);
};

// One section of an INI file; every call reads or writes the file (atomically).
class TCIniFile : public TCBaseCFGFile {
 public:
  static constexpr int kMaxName = 259;
  TCIniFile(const char* fileName, const char* section);
  bool writeInt(const char* key, uint32_t value) override;
  bool readInt(const char* key, uint32_t& value, uint32_t def) override;
  bool readStruct(const char* key, void* buffer, int size) override;
  bool writeStruct(const char* key, const void* buffer, int size) override;
  bool readString(const char* key, char* buffer, int size, const char* def) override;
  bool writeString(const char* key, const char* text) override;
  bool exists() override;
  bool open() override { return true; }
  bool setSection(const char* section) override;
  TCString getSection() const override { return section_; }
  const TCString& fileName() const { return file_; }

 private:
  TCString file_;
  TCString section_;
};

// Access flags of registry keys.
enum : unsigned { kRegReadOnly = 1, kRegCreate = 2 };

// One key of the registry store, opened through openKey.
class TCRegKey : public TCBaseCFGFile {
 public:
  TCRegKey() = default;
  ~TCRegKey() override { close(); }
  bool openKey(HKEY root, const char* path, unsigned flags);
  bool writeInt(const char* key, uint32_t value) override;
  bool readInt(const char* key, uint32_t& value, uint32_t def) override;
  bool readStruct(const char* key, void* buffer, int size) override;
  bool writeStruct(const char* key, const void* buffer, int size) override;
  bool readString(const char* key, char* buffer, int size, const char* def) override;
  bool writeString(const char* key, const char* text) override;
  bool exists() override;
  bool open() override;
  void close() override { reg_.closeKey(); }
  bool setSection(const char* section) override { return openKey(root_, section, flags_); }
  TCString getSection() const override { return path_; }
  bool isOpen() const { return reg_.isOpen(); }
  HKEY root() const { return root_; }
  unsigned flags() const { return flags_; }

 private:
  HKEY root_ = 0;
  unsigned flags_ = 0;
  TCString path_;
  TRegistry reg_;
};

// Opens a key (read-only never creates; with kRegCreate a missing key is
// made); a key that cannot be made is reported through the message display.
bool openRegKey(HKEY root, const char* path, TRegistry& key, unsigned flags);
bool regKeyExists(HKEY root, const char* path);
// "key\path.ValueName": the key path and the value name around the last '.'.
bool openRegValuePath(HKEY root, const char* path, TCString& valueName, TRegistry& key, unsigned flags);
bool writeRegPathString(const char* path, const char* text, HKEY root = 0);
bool readRegPathString(const char* path, char* buffer, int size, const char* def, HKEY root = 0);
