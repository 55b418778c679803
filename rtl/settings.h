// Typed per-user settings store standing in for the registry (HKCU
// "Software\Velmar"): one INI file per application under
// $XDG_CONFIG_HOME/Velmar (default ~/.config/Velmar), the folder the Qt
// program's QSettings uses. A registry key path ("Software\Velmar\A\B" or
// "A/B") is the section name "A/B"; a value name is the key. Binary values are
// hexadecimal. Every change is saved atomically at once (or at sync() when
// autoSave is off); the folder is made with mode 0700, files with 0600.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/ini.h"
#include "rtl/locks.h"
#include "rtl/TCString.h"

class RTL_API TCSettings {
 public:
  // application: the file's base name (e.g. "VyX509_CTXViewer" -> VyX509_CTXViewer.ini).
  // fullKeyPaths: the section is the whole normalised key path, so that
  // "Software\Velmar\A" and "A" stay two keys (the registry stand-in).
  explicit TCSettings(const char* application = "vyrtl", bool autoSave = true, bool fullKeyPaths = false);
  virtual ~TCSettings();
  static TCString settingsDir();            // $XDG_CONFIG_HOME/Velmar or ~/.config/Velmar
  static TCString dataDir();                // $XDG_DATA_HOME/Velmar or ~/.local/share/Velmar
  // The user's home folder: HOME when it is absolute, else the folder of the
  // user's passwd entry; empty when neither names one.
  static TCString homeDir();
  const TCString& fileName() const { return file_; }
  void reload();
  int sync();                                // 0 or negative

  TCString readString(const char* key, const char* name, const char* def = "") const;
  int readInt(const char* key, const char* name, int def = 0) const;
  int64_t readInt64(const char* key, const char* name, int64_t def = 0) const;
  bool readBool(const char* key, const char* name, bool def = false) const;
  std::vector<uint8_t> readBinary(const char* key, const char* name) const;
  bool exists(const char* key, const char* name) const;
  int writeString(const char* key, const char* name, const char* value);   // 0 or negative
  int writeInt(const char* key, const char* name, int value);
  int writeInt64(const char* key, const char* name, int64_t value);
  int writeBool(const char* key, const char* name, bool value);
  int writeBinary(const char* key, const char* name, const void* data, size_t len);
  int deleteValue(const char* key, const char* name);
  int deleteKey(const char* key);
  int names(const char* key, TCStringList& out) const;
  bool keyExists(const char* key) const;
  int addKey(const char* key);               // an empty key when missing; 0 or negative
  static TCString sectionOf(const char* key);
  // '\' as '/', no slashes at the ends or doubled.
  static TCString normaliseKey(const char* key);

 private:
  int commit();
  TCString section(const char* key) const { return fullKeyPaths_ ? normaliseKey(key) : sectionOf(key); }
  TCString file_;
  bool autoSave_;
  bool fullKeyPaths_;
  mutable TCCriticalSection cs_;
  TCMemIniFile ini_;
};

// The runtime's own store (language, password policy): vyrtl.ini.
RTL_API TCSettings& rtlSettings();
